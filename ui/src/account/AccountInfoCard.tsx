import { useEffect, useState } from "react";
import { invoke } from "../api/commands";
import { Badge, Card, errorText } from "../kit";
import { useSession } from "../shell/session";

function localDate(iso: string): string {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? iso : d.toLocaleDateString("zh-CN");
}

// "账户信息": who is signed in, fetched again when the card opens.
export function AccountInfoCard() {
  const { user, refreshUser } = useSession();
  const [version, setVersion] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  useEffect(() => {
    void invoke("shell.appInfo").then((info) => setVersion(info.version));
    refreshUser().catch((e: unknown) => setProblem(errorText(e)));
  }, [refreshUser]);
  if (!user) return null;
  return (
    <Card title="账户信息">
      <dl className="info-rows">
        <dt>邮箱</dt>
        <dd title={user.email} className="ellipsis">
          {user.email}
          {user.is_admin && <Badge>admin</Badge>}
        </dd>
        {user.nickname && (
          <>
            <dt>昵称</dt>
            <dd>{user.nickname}</dd>
          </>
        )}
        <dt>用户 ID</dt>
        <dd title={user.id} className="mono">
          {user.shortId}
        </dd>
        <dt>应用版本</dt>
        <dd>{version ? `v${version}` : ""}</dd>
        <dt>注册时间</dt>
        <dd>{localDate(user.created_at)}</dd>
      </dl>
      {problem && <p className="muted small" role="status">{problem}</p>}
    </Card>
  );
}
