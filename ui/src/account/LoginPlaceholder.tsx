import { useEffect, useState } from "react";
import { invoke } from "../api/commands";
import { ThemeToggle } from "../shell/ThemeToggle";

// Sign-in comes with the account screens; until then this page shows the core is reachable.
export function LoginPlaceholder() {
  const [version, setVersion] = useState<string>("");
  useEffect(() => {
    invoke("api.version", {}).then(setVersion, () => setVersion(""));
  }, []);
  return (
    <div className="auth-page" data-screen="/login">
      <div className="auth-card">
        <div className="brand big">Tessaron</div>
        <h1>登录</h1>
        <p className="muted">此页面尚在建设中（/login）</p>
        <p className="muted small" data-testid="core-version">{version ? `版本 ${version}` : ""}</p>
        <ThemeToggle />
      </div>
    </div>
  );
}
