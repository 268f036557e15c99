import { useCallback, useEffect, useState } from "react";
import { invoke } from "../api/commands";
import "./media.css";
import { Button, Card, errorText, useNotices } from "../kit";

// "附件存储": how much the library's media take on this machine, and the clean-up of
// files no page (live or in the recycle bin) refers to any more.
export function AttachmentStorageCard() {
  const { notify } = useNotices();
  const [usage, setUsage] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const measure = useCallback(async (force: boolean) => {
    const bytes = await invoke("media.getMediaUsage", { force });
    setUsage(await invoke("content.formatByteSize", { bytes }));
  }, []);
  useEffect(() => {
    void measure(false);
  }, [measure]);

  const purge = async () => {
    setBusy(true);
    try {
      const removed = await invoke("media.purgeOrphanMedia");
      if (removed > 0) {
        notify({ kind: "success", title: `清理了 ${removed} 个未被引用的附件`, description: "这些附件已经没有任何档案引用" });
      } else {
        notify({ kind: "info", title: "没有可清理的附件" });
      }
      await measure(true);
    } catch (error) {
      notify({ kind: "error", title: "清理失败", description: errorText(error) });
    } finally {
      setBusy(false);
    }
  };

  return (
    <Card title="附件存储">
      <p>
        图片、PDF 和视频按内容存放在档案库的 media 文件夹里,同样的文件只存一份。本机占用:
        <strong data-testid="media-usage">{usage ?? "…"}</strong>
      </p>
      <div className="card-row">
        <Button onClick={purge} disabled={busy} aria-busy={busy || undefined}>
          清理未引用的附件
        </Button>
        <span className="muted small">删除档案不会删除它的附件;回收站里的档案仍算引用。</span>
      </div>
    </Card>
  );
}
