import { NavLink, Outlet, useLocation, useNavigate } from "react-router-dom";
import { NewPageDialog } from "../llm/NewPageDialog";
import { ThemeToggle } from "./ThemeToggle";

const links: Array<{ to: string; label: string }> = [
  { to: "/", label: "首页" },
  { to: "/ask", label: "问答" },
  { to: "/graph", label: "知识图谱" },
  { to: "/diary", label: "日记" },
  { to: "/recycle-bin", label: "回收站" },
  { to: "/settings", label: "设置" },
];

export function MainLayout() {
  const location = useLocation();
  const navigate = useNavigate();
  // The start screen with the search parameter "create" opens the new-page dialog.
  const creating = location.pathname === "/" && new URLSearchParams(location.search).has("create");
  const openCreate = () => navigate("/?create");
  const closeCreate = () => navigate("/", { replace: true });
  // The dialog closes with the address change; the page opens after the next refresh.
  const openPage = (slug: string) => {
    navigate("/", { replace: true });
    requestAnimationFrame(() => navigate(`/entry/${encodeURIComponent(slug)}`));
  };
  return (
    <div className="layout">
      <aside className="sidebar" aria-label="侧栏">
        <div className="brand">Tessaron</div>
        <button type="button" className="new-page-button" onClick={openCreate}>
          新建档案
        </button>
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
      {creating && <NewPageDialog onClose={closeCreate} onOpenPage={openPage} />}
    </div>
  );
}
