import { useState } from "react";
import { invoke } from "../api/commands";
import { asNumber, asObjectList, asText } from "../api/values";
import { Button, ConfirmDialog, errorText } from "../kit";
import { relationSourceLabel, relationTypeLabel } from "./relationLabels";
import { TargetPickerDialog } from "./TargetPickerDialog";

// "待解析关联": relations the model or a [[link]] proposed whose target page was not
// found; each can be pointed at a page or discarded.
export function UnresolvedSection({ pageId, unresolved, onChanged }: { pageId: string; unresolved: unknown[]; onChanged: () => void }) {
  const items = asObjectList(unresolved);
  const [open, setOpen] = useState(true);
  const [picking, setPicking] = useState<string | null>(null);
  const [discarding, setDiscarding] = useState<string | null>(null);
  const [discardBusy, setDiscardBusy] = useState(false);
  if (items.length === 0) return null;

  const discard = async (id: string) => {
    setDiscardBusy(true);
    try {
      await invoke("store.discardUnresolvedRelation", { sourceId: pageId, unresolvedRelationId: id });
      setDiscarding(null);
      onChanged();
    } catch (e) {
      window.alert("丢弃失败： " + (errorText(e) || "unknown"));
    } finally {
      setDiscardBusy(false);
    }
  };

  return (
    <section className="entry-section" aria-labelledby="entry-unresolved">
      <h2 id="entry-unresolved">
        <button type="button" className="entry-section-toggle" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
          待解析关联 · {items.length} 条
        </button>
      </h2>
      {open && (
        <>
          <p className="entry-note">LLM/wikilink 给出但目标页不存在 — 点击解析或丢弃</p>
          <ul className="relation-list">
            {items.map((u) => {
              const id = asText(u.relationId);
              return (
                <li key={id} className="relation unresolved">
                  <span className="relation-flag">{relationSourceLabel(asText(u.source))}</span>
                  <span className="relation-type">{relationTypeLabel(asText(u.relationType))}</span>
                  <span className="relation-confidence">{asNumber(u.confidence).toFixed(2)}</span>
                  <span className="relation-target">目标： {asText(u.attemptedSlug)}</span>
                  <span className="relation-buttons">
                    <Button small disabled={discarding === id} onClick={() => setPicking(id)}>
                      选择目标
                    </Button>
                    <Button small disabled={discarding === id} onClick={() => setDiscarding(id)}>
                      丢弃
                    </Button>
                  </span>
                  {asText(u.reason) && <span className="relation-reason">↳ {asText(u.reason)}</span>}
                </li>
              );
            })}
          </ul>
        </>
      )}
      {picking && <TargetPickerDialog pageId={pageId} unresolvedRelationId={picking} onResolved={onChanged} onClose={() => setPicking(null)} />}
      {discarding && (
        <ConfirmDialog
          title="确认丢弃？"
          confirmLabel="确认丢弃"
          busyLabel="丢弃中..."
          variant="danger"
          busy={discardBusy}
          onConfirm={() => discard(discarding)}
          onCancel={() => setDiscarding(null)}
        >
          <p>这条关联判断是错误的(目标不存在或不相关)。丢弃后无法恢复，需要重新做关联分析。</p>
        </ConfirmDialog>
      )}
    </section>
  );
}
