import { useState } from "react";
import { Button, Card } from "../kit";
import { SignOutDialog } from "./SignOutDialog";

// "账号": the way out.
export function SignOutCard() {
  const [open, setOpen] = useState(false);
  return (
    <Card title="账号">
      <p>退出登录会清除本地登录态和已保存的 API Key。本机档案默认保留，下次登录可直接使用。</p>
      <Button onClick={() => setOpen(true)}>退出登录</Button>
      {open && <SignOutDialog onClose={() => setOpen(false)} />}
    </Card>
  );
}
