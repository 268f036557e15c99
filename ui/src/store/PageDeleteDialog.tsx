import { useState } from "react";
import { invoke, type PageRecord } from "../api/commands";
import { Button, Dialog, FormMessage, errorText, useConfirm } from "../kit";

interface Props {
  page: PageRecord;
  onClose: () => void;
  // After the page went to the recycle bin (purged: also erased).
  onDeleted: (purged: boolean) => void;
}

// Deleting a page: to the recycle bin by default, or erased at once after a second
// question. Used by the sidebar and the page view.
export function PageDeleteDialog({ page, onClose, onDeleted }: Props) {
  const [more, setMore] = useState(false);
  const [busy, setBusy] = useState<"trash" | "purge" | null>(null);
  const [error, setError] = useState<string | null>(null);
  const { confirm, confirmDialog } = useConfirm();
  const title = typeof page.title === "string" ? page.title : "";
  const id = String(page.id);

  const toTrash = async () => {
    setBusy("trash");
    setError(null);
    try {
      await invoke("store.softDeletePage", { pageId: id });
      // The model is told in the background; the core logs a failure, the page stays in
      // the recycle bin either way.
      void invoke("llm.recompileAfterDelete", { pageId: id }).catch(() => undefined);
      onDeleted(false);
    } catch (e) {
      setError(errorText(e) || "删除失败");
      setBusy(null);
    }
  };

  const purge = async () => {
    if (!(await confirm({ message: "彻底删除后无法恢复，确定？", confirmLabel: "彻底删除", danger: true }))) return;
    setBusy("purge");
    setError(null);
    try {
      if (page.deletedAt === undefined || page.deletedAt === null) await invoke("store.softDeletePage", { pageId: id });
      await invoke("store.purgePage", { id });
      onDeleted(true);
    } catch (e) {
      setError(errorText(e) || "删除失败");
      setBusy(null);
    }
  };

  return (
    <>
      <Dialog
        title="删除档案"
        onClose={() => busy === null && onClose()}
        dismissible={busy === null}
        footer={
          <>
            <Button onClick={onClose} disabled={busy !== null}>
              取消
            </Button>
            {!more && (
              <Button variant="ghost" onClick={() => setMore(true)} disabled={busy !== null}>
                更多选项(彻底删除)
              </Button>
            )}
            <Button variant="primary" busy={busy === "trash"} disabled={busy !== null} onClick={() => void toTrash()}>
              移到回收箱
            </Button>
          </>
        }
      >
        <p className="dialog-text">确定要删除「{title}」吗？</p>
        <p className="muted small">默认进入回收箱，30 天后自动清理。期间可以从回收箱恢复。</p>
        {more && (
          <div className="danger-zone">
            <FormMessage kind="warning">
              彻底删除会立即从回收箱抹掉数据，无法恢复。 如果你有云端备份，删了之后下次恢复会回到删除前的状态。
            </FormMessage>
            <Button variant="danger" busy={busy === "purge"} disabled={busy !== null} onClick={() => void purge()}>
              彻底删除(不可恢复)
            </Button>
          </div>
        )}
        {error && <FormMessage>{error}</FormMessage>}
      </Dialog>
      {confirmDialog}
    </>
  );
}
