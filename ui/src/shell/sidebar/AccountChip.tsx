import { Link } from "react-router-dom";
import { Badge } from "../../kit";
import { ADDRESS } from "../addresses";
import { useSession } from "../session";

// The sidebar's footer: who is signed in (name, an "admin" badge; e-mail and id as hover
// text) or, for a library opened without an account, the library folder. Both lead to
// the settings.
export function AccountChip({ libraryPath }: { libraryPath: string | null }) {
  const { user } = useSession();
  const name = user ? user.displayName : "本地档案库";
  const hover = user ? `${user.email}\nID: ${user.id}` : (libraryPath ?? "");
  return (
    <div className="account-chip">
      <Link to={ADDRESS.settings} className="account-main" title={hover}>
        <span className="account-avatar" aria-hidden="true">
          {Array.from(name)[0] ?? "?"}
        </span>
        <span className="account-text">
          <span className="account-name">{name}</span>
          {!user && <span className="account-sub">未登录 · 仅本机</span>}
        </span>
        {user?.is_admin && <Badge>admin</Badge>}
      </Link>
      <Link to={ADDRESS.settings} className="account-gear" aria-label="设置" title="设置">
        <span aria-hidden="true">⚙</span>
      </Link>
    </div>
  );
}
