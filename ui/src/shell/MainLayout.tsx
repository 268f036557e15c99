import { NavLink, Outlet } from "react-router-dom";
import { ThemeToggle } from "./ThemeToggle";

const links: Array<{ to: string; label: string }> = [
  { to: "/", label: "首页" },
  { to: "/new", label: "新建档案" },
  { to: "/ask", label: "问答" },
  { to: "/graph", label: "知识图谱" },
  { to: "/diary", label: "日记" },
  { to: "/recycle-bin", label: "回收站" },
  { to: "/settings", label: "设置" },
];

export function MainLayout() {
  return (
    <div className="layout">
      <aside className="sidebar" aria-label="侧栏">
        <div className="brand">Tessaron</div>
        <nav>
          {links.map((l) => (
            <NavLink key={l.to} to={l.to} end={l.to === "/"} className={({ isActive }) => (isActive ? "active" : "")}>
              {l.label}
            </NavLink>
          ))}
        </nav>
        <ThemeToggle />
      </aside>
      <main className="main">
        <Outlet />
      </main>
    </div>
  );
}
