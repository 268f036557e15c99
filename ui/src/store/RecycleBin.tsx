import { useCallback, useEffect, useState } from "react";
import { Link, useNavigate } from "react-router-dom";
import { invoke, onEvent, type TrashItem } from "../api/commands";
import { Badge, Button, EmptyState, FormMessage, PageHeader, Spinner, errorText, useConfirm } from "../kit";
import { ADDRESS, entryAddress } from "../shell/addresses";
import "./store.css";

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function tagsOf(item: TrashItem): string[] {
  return Array.isArray(item.tags) ? item.tags.filter((t): t is string => typeof t === "string") : [];
}

// A time of the library in the Chinese locale's date-time form.
function localTime(iso: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? iso : date.toLocaleString("zh-CN");
}

// The recycle bin: deleted pages wait here for 30 days and can be restored or erased.
// Another window's change (a purge, a restore) reloads the list.
export function RecycleBin() {
  const navigate = useNavigate();
  const { confirm, confirmDialog } = useConfirm();
  const [items, setItems] = useState<TrashItem[] | null>(null);
  const [oldest, setOldest] = useState<string | null>(null);
  const [trashCount, setTrashCount] = useState(0);
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  const load = useCallback(async () => {
    try {
      const [list, manifest] = await Promise.all([invoke("store.listTrash"), invoke("store.loadManifest")]);
      setItems(list);
      setOldest(manifest.trashOldestAt ?? null);
      setTrashCount(manifest.trashCount);
    } catch (e) {
      setError(errorText(e));
      setItems((prev) => prev ?? []);
    }
  }, []);

  useEffect(() => {
    let live = true;
    invoke("store.cleanupExpiredTrash")
      .catch(() => 0)
      .then(() => {
        if (live) void load();
      });
    const off = onEvent((event) => {
      if (event.name === "pages-changed") void load();
    });
    return () => {
      live = false;
      off();
    };
  }, [load]);

  const restore = async (item: TrashItem) => {
    const id = text(item.id);
    setBusy(id);
    setError(null);
    try {
      const page = await invoke("store.restorePage", { pageId: id });
      // The model refreshes the restored page's metadata in the background; the core logs
      // a failure and the restore stands.
      void invoke("llm.recompileAfterRestore", { pageId: id }).catch(() => undefined);
      navigate(entryAddress(text(page.slug)));
    } catch (e) {
      setError(errorText(e) || "恢复失败");
      setBusy(null);
      void load();
    }
  };

  const purge = async (item: TrashItem) => {
    if (!(await confirm({ message: `彻底删除「${text(item.title)}」？此操作不可恢复。`, confirmLabel: "彻底删除", danger: true }))) return;
    const id = text(item.id);
    setBusy(id);
    setError(null);
    try {
      await invoke("store.purgePage", { id });
    } catch (e) {
      setError(errorText(e) || "删除失败");
    }
    setBusy(null);
    await load();
  };

  const emptyAll = async () => {
    if (!(await confirm({ message: "清空整个回收箱？所有档案都会永久删除(云端备份不受影响)。", confirmLabel: "清空", danger: true }))) return;
    setBusy("*");
    setError(null);
    try {
      await invoke("store.emptyTrash");
    } catch (e) {
      setError(errorText(e) || "清空失败");
    }
    setBusy(null);
    await load();
  };

  return (
    <section className="recycle-bin" data-screen="/recycle-bin">
      <PageHeader
        title="回收箱"
        subtitle="删除的档案先到这里，30 天后自动清理。期间可恢复或彻底删除。"
        actions={
          <div className="header-actions">
            <Link to={ADDRESS.home} className="back-link">
              返回
            </Link>
            {items && items.length > 0 && (
              <Button variant="danger" busy={busy === "*"} disabled={busy !== null} onClick={() => void emptyAll()}>
                清空回收箱
              </Button>
            )}
          </div>
        }
      />
      {oldest && <p className="muted small">最早进入回收箱：{localTime(oldest)}</p>}
      {error && <FormMessage>{error}</FormMessage>}
      {items === null ? (
        <div className="centered-status">
          <Spinner label="加载回收箱" />
          <span>加载回收箱</span>
        </div>
      ) : items.length === 0 ? (
        <EmptyState title="回收箱是空的">删除的档案会出现在这里</EmptyState>
      ) : (
        <ul className="trash-list" aria-label="回收箱中的档案">
          {items.map((item) => {
            const id = text(item.id);
            const tags = tagsOf(item);
            const deletedAt = text(item.updatedAt);
            return (
              <li key={id} className="trash-item">
                <div className="trash-text">
                  <span className="trash-title" title={text(item.title)}>
                    {text(item.title) || "未命名"}
                  </span>
                  <span className="muted small">
                    删除于 {localTime(deletedAt)}
                    {tags.length > 0 && (
                      <span className="trash-tags" title={tags.map((t) => "#" + t).join(" ")}>
                        {tags.slice(0, 2).map((t) => (
                          <span key={t} className="trash-tag">
                            #{t}
                          </span>
                        ))}
                      </span>
                    )}
                  </span>
                </div>
                <div className="trash-actions">
                  <Button small busy={busy === id} disabled={busy !== null} onClick={() => void restore(item)}>
                    恢复
                  </Button>
                  <Button small variant="ghost" className="danger-text" disabled={busy !== null} onClick={() => void purge(item)}>
                    彻底删除
                  </Button>
                </div>
              </li>
            );
          })}
        </ul>
      )}
      {trashCount > 0 && (
        <p className="trash-count">
          <Badge>{trashCount} 份档案在回收箱</Badge>
        </p>
      )}
      {confirmDialog}
    </section>
  );
}
