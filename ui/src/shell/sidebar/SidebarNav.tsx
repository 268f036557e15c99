import { NavLink } from "react-router-dom";
import { ADDRESS } from "../addresses";

const LINKS: Array<{ to: string; label: string }> = [
  { to: ADDRESS.home, label: "所有档案" },
  { to: ADDRESS.ask, label: "问答" },
  { to: ADDRESS.graph, label: "知识图谱" },
  { to: ADDRESS.diary, label: "日记" },
];

export function SidebarNav({ trashCount }: { trashCount: number }) {
  const cls = ({ isActive }: { isActive: boolean }) => (isActive ? "nav-link active" : "nav-link");
  return (
    <nav className="sidebar-nav" aria-label="主要页面">
      {LINKS.map((l) => (
        <NavLink key={l.to} to={l.to} end={l.to === ADDRESS.home} className={cls}>
          {l.label}
        </NavLink>
      ))}
      <NavLink to={ADDRESS.recycleBin} className={cls}>
        <span>回收箱</span>
        {trashCount > 0 && (
          <span className="nav-count" aria-label={`${trashCount} 份档案`}>
            {trashCount}
          </span>
        )}
      </NavLink>
      <span className="nav-link disabled" aria-disabled="true">
        <span>标签</span>
        <span className="nav-note">敬请期待</span>
      </span>
    </nav>
  );
}
