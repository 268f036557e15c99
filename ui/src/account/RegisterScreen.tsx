import { useState, type FormEvent } from "react";
import { Link } from "react-router-dom";
import { invoke } from "../api/commands";
import { Button, Checkbox, FormMessage, PasswordField, TextField, errorText } from "../kit";
import { carryNotice, reloadInterface } from "../shell/session";
import { AuthLayout, LegalLink } from "./AuthLayout";
import { useServiceLinks } from "./useServiceLinks";

// After a successful registration the button says so for a moment, then the interface
// reloads signed in.
const RELOAD_AFTER_MS = 1200;

export function RegisterScreen() {
  const links = useServiceLinks();
  const [email, setEmail] = useState("");
  const [nickname, setNickname] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [consent, setConsent] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [created, setCreated] = useState(false);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (created) return;
    setMessage(null);
    setBusy(true);
    try {
      // The core checks the form in its defined order, registers and keeps the session.
      const result = await invoke("account.signUp", { email, nickname, password, confirmPassword: confirm, consent });
      if (result.warning) carryNotice("登录状态不会被记住", result.warning);
      setCreated(true);
      window.setTimeout(() => reloadInterface("/"), RELOAD_AFTER_MS);
    } catch (err) {
      setMessage(errorText(err));
    } finally {
      setBusy(false);
    }
  };

  return (
    <AuthLayout
      screen="/register"
      pitch="所有档案都存放在本地。设置恢复密码 + 12 词短语后，即使重装或换设备也能找回数据。"
      title="创建账号"
      subtitle="注册一个 Tessaron 账号，30 秒开始使用"
    >
      <form className="auth-form" onSubmit={submit} noValidate>
        <TextField label="邮箱" type="email" autoComplete="email" autoFocus value={email} onChange={setEmail} />
        <TextField label="昵称" optionalNote="(可选)" placeholder="怎么称呼你？" maxLength={32} autoComplete="nickname" value={nickname} onChange={setNickname} />
        <PasswordField
          label="密码"
          placeholder="至少 12 位"
          autoComplete="new-password"
          hint="至少 12 位，且需包含大写字母、小写字母、数字、特殊字符中的至少 3 类"
          value={password}
          onChange={setPassword}
        />
        <PasswordField label="确认密码" placeholder="再输入一次" autoComplete="new-password" value={confirm} onChange={setConfirm} />
        <Checkbox checked={consent} onChange={setConsent}>
          我已阅读并同意<LegalLink href={links?.termsUrl}>《服务条款》</LegalLink>与<LegalLink href={links?.privacyUrl}>《隐私政策》</LegalLink>
        </Checkbox>
        {message && <FormMessage>{message}</FormMessage>}
        <Button type="submit" variant="primary" block busy={busy} disabled={!consent || created}>
          {created ? (
            <>
              <span aria-hidden="true">✓</span> 已创建
            </>
          ) : (
            "创建账号"
          )}
        </Button>
      </form>
      <p className="auth-switch">
        已有账号？<Link to="/login">直接登录</Link>
      </p>
    </AuthLayout>
  );
}
