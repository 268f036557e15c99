import { useState } from "react";
import { Link } from "react-router-dom";
import { invoke } from "../api/commands";
import { asObjectList, asText } from "../api/values";
import { Button, errorText, useNotices } from "../kit";
import { entryAddress } from "./addresses";

const KIND_LABELS: Record<string, string> = { outdated: "可能过时", conflict: "存在冲突", note: "提示" };

// The system's notes on a page (from the library health check), under its body.
export function AnnotationSection({ pageId, annotations, onDeleted }: { pageId: string; annotations: unknown; onDeleted: () => void }) {
  const items = asObjectList(annotations);
  const { notify } = useNotices();
  const [open, setOpen] = useState(true);
  const [deleting, setDeleting] = useState<string | null>(null);
  if (items.length === 0) return null;
  const remove = async (annotationId: string) => {
    setDeleting(annotationId);
    try {
      await invoke("store.removeAnnotation", { pageId, annotationId });
      onDeleted();
    } catch (e) {
      notify({ kind: "error", title: "删除注记失败", description: errorText(e) || "请稍后重试。" });
    } finally {
      setDeleting(null);
    }
  };
  return (
    <section className="entry-section annotations" aria-label="系统注记">
      <h2>
        <button type="button" className="entry-section-toggle" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
          系统注记 · {items.length} 条
        </button>
      </h2>
      {open && (
        <>
          <p className="entry-note">来自知识库体检 · 不是你的原文,也不代表正文已改动</p>
          <ul className="annotation-list">
            {items.map((a) => {
              const id = asText(a.id);
              const kind = asText(a.kind);
              const sourceSlug = asText(a.sourcePageSlug);
              const sourceTitle = asText(a.sourcePageTitle);
              return (
                <li key={id} className="annotation">
                  <div className="annotation-head">
                    <span className={`annotation-kind kind-${KIND_LABELS[kind] ? kind : "note"}`}>{KIND_LABELS[kind] ?? KIND_LABELS.note}</span>
                    {sourceSlug && (
                      <Link to={entryAddress(sourceSlug)}>
                        查看相关档案
                        {sourceTitle ? `：${sourceTitle}` : ""}
                      </Link>
                    )}
                    <Button variant="ghost" small title="删除这条注记" aria-label="删除这条注记" disabled={deleting === id} onClick={() => remove(id)}>
                      ×
                    </Button>
                  </div>
                  <p className="annotation-text">{asText(a.text)}</p>
                </li>
              );
            })}
          </ul>
          <p className="entry-note">注记只提示可疑之处,不会改动你的原文。确认后请自行修改正文 —— 改完删掉这条注记即可。</p>
        </>
      )}
    </section>
  );
}
