import { useState, type FormEvent } from "react";
import { Link } from "react-router-dom";
import { invoke } from "../api/commands";
import { Button, FormMessage, PasswordField, TextField, errorText } from "../kit";
import { carryNotice, reloadInterface, useSession } from "../shell/session";
import { AuthLayout } from "./AuthLayout";

export function SignInScreen() {
  const { notice, retry } = useSession();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [message, setMessage] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setMessage(null);
    setBusy(true);
    try {
      // The core checks the form ("请填写邮箱和密码"), signs in and keeps the session.
      const result = await invoke("account.signIn", { email, password });
      if (result.warning) carryNotice("登录状态不会被记住", result.warning);
      reloadInterface("/");
    } catch (err) {
      setMessage(errorText(err));
      setBusy(false);
    }
  };

  return (
    <AuthLayout
      screen="/login"
      pitch="Tessaron 把每一篇文章、每一次搜索、每一条灵感，都变成可被检索的档案。 桌面端让它们永远在你手边。"
      title="欢迎回来"
      subtitle="登录到你的 Tessaron 档案库"
    >
      {notice && (
        <div className="auth-notice">
          <FormMessage kind="warning">{notice}</FormMessage>
          <Button small onClick={retry}>
            重试
          </Button>
        </div>
      )}
      <form className="auth-form" onSubmit={submit} noValidate>
        <TextField label="邮箱" type="email" autoComplete="email" autoFocus value={email} onChange={setEmail} />
        <PasswordField label="密码" autoComplete="current-password" value={password} onChange={setPassword} />
        {message && <FormMessage>{message}</FormMessage>}
        <Button type="submit" variant="primary" block busy={busy}>
          登录
        </Button>
      </form>
      <p className="auth-switch">
        还没有账号？<Link to="/register">立即注册</Link>
      </p>
    </AuthLayout>
  );
}
