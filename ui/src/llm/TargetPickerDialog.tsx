import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { invoke, type ResultOf } from "../api/commands";
import { asTextList } from "../api/values";
import { Button, Dialog, TextField, errorText } from "../kit";
import { entryAddress } from "../shell/addresses";

type PageList = ResultOf<"store.filterPagesByText">;

// "选择目标页面": picks the page an unresolved relation should point at.
export function TargetPickerDialog({ pageId, unresolvedRelationId, onResolved, onClose }: { pageId: string; unresolvedRelationId: string; onResolved: () => void; onClose: () => void }) {
  const navigate = useNavigate();
  const [query, setQuery] = useState("");
  const [list, setList] = useState<PageList | null>(null);
  const [resolving, setResolving] = useState<string | null>(null);
  const request = useRef(0);

  useEffect(() => {
    const mine = ++request.current;
    setList(null);
    invoke("store.filterPagesByText", { query, excludeId: pageId, matchTags: true, limit: 50 }).then(
      (r) => mine === request.current && setList(r),
      () => mine === request.current && setList({ total: 0, matched: 0, pages: [] }),
    );
  }, [query, pageId]);

  const resolve = async (targetId: string) => {
    setResolving(targetId);
    try {
      await invoke("store.resolveUnresolvedRelation", { sourceId: pageId, targetId, unresolvedRelationId });
      onClose();
      onResolved();
    } catch (e) {
      window.alert("解析失败： " + (errorText(e) || "unknown"));
    } finally {
      setResolving(null);
    }
  };

  const trimmed = query.trim();
  return (
    <Dialog
      title="选择目标页面"
      wide
      onClose={onClose}
      dismissible={resolving === null}
      footer={
        <p className="picker-footer">
          {list ? `${list.matched} / ${list.total} 个页面 · ` : ""}没有匹配的页面？
          <Button
            variant="ghost"
            small
            onClick={() => {
              onClose();
              navigate("/?create=1");
            }}
          >
            新建一个
          </Button>
        </p>
      }
    >
      <TextField label="搜索" value={query} onChange={setQuery} placeholder="搜索标题 / slug / tag..." autoFocus />
      <div className="picker-list" aria-live="polite">
        {!list && <p className="muted">加载中...</p>}
        {list && list.pages.length === 0 && <p className="muted">{trimmed ? `没有匹配「${trimmed}」的页面` : "还没有其它页面"}</p>}
        {list && list.pages.length > 0 && (
          <ul>
            {list.pages.map((p) => (
              <li key={p.id} className="picker-item">
                <span className="picker-item-text">
                  <Button
                    variant="ghost"
                    small
                    className="picker-item-title"
                    disabled={resolving !== null}
                    onClick={() => {
                      onClose();
                      navigate(entryAddress(p.slug));
                    }}
                  >
                    {p.title || "未命名"}
                  </Button>
                  <span className="picker-item-meta">
                    {p.slug}
                    {asTextList(p.tags)
                      .slice(0, 3)
                      .map((t) => ` #${t}`)
                      .join("")}
                  </span>
                </span>
                <Button small variant="primary" disabled={resolving !== null} busy={resolving === p.id} onClick={() => resolve(p.id)}>
                  {resolving === p.id ? "解析中..." : "解析到这"}
                </Button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </Dialog>
  );
}
