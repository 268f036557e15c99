import { useEffect, useState } from "react";
import { invoke, type ResultOf } from "../api/commands";
import { Button, Checkbox, Dialog, FormMessage, errorText } from "../kit";
import { reloadInterface } from "../shell/session";

type Info = ResultOf<"account.signOutInfo">;

// Sign-out, by default keeping this machine's copy; ticking the box deletes it, with a
// warning when the account has no usable cloud copy.
export function SignOutDialog({ onClose }: { onClose: () => void }) {
  const [info, setInfo] = useState<Info | null>(null);
  const [wipe, setWipe] = useState(false);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  useEffect(() => {
    invoke("account.signOutInfo").then(setInfo, () => setInfo({ hasCloudCopy: false, pendingCount: 0 }));
  }, []);

  const confirm = async () => {
    setBusy(true);
    try {
      await invoke("account.signOut", { wipeLocalData: wipe });
      reloadInterface("/login");
    } catch (e) {
      setProblem(errorText(e));
      setBusy(false);
    }
  };

  const pending = info?.pendingCount ?? 0;
  return (
    <Dialog
      title="退出登录"
      onClose={onClose}
      dismissible={!busy}
      footer={
        <>
          <Button onClick={onClose} disabled={busy}>
            取消
          </Button>
          <Button variant={wipe ? "danger" : "primary"} busy={busy} onClick={confirm}>
            {wipe ? "删除本机档案并退出" : "退出登录"}
          </Button>
        </>
      }
    >
      <p>默认只退出登录，本机保留档案副本，下次登录可直接继续使用。</p>
      <Checkbox checked={wipe} onChange={setWipe} disabled={busy}>
        同时删除这台电脑上的档案副本
      </Checkbox>
      <p className="muted small">
        仅在共用或他人的电脑上临时使用时勾选：删除后本机不再保留你的任何档案， 云端数据不受影响，之后在任何设备登录都能重新同步回来。 自己的常用电脑请勿勾选，否则每次登录都要重新从云端同步全部档案。
      </p>
      {wipe && info && !info.hasCloudCopy && (
        <FormMessage kind="warning">
          ⚠️ 当前账号没有可用的云端副本
          {pending > 0 ? `（还有 ${pending} 条改动未同步）` : "（未开启云端备份或从未同步）"}
          ， 本机是这些档案的唯一存放地，删除后将<strong>永久丢失、无法找回</strong>。 建议先取消，开启云端备份并完成一次同步后再执行。
        </FormMessage>
      )}
      {problem && <FormMessage>{problem}</FormMessage>}
    </Dialog>
  );
}
