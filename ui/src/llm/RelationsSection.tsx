import { useState } from "react";
import { Link } from "react-router-dom";
import { invoke, type RelatedForPage } from "../api/commands";
import { asNumber, asText } from "../api/values";
import { Button, errorText } from "../kit";
import { relationTypeLabel } from "./relationLabels";
import { entryAddress } from "../shell/addresses";

interface Row {
  relationId: string;
  direction: "outgoing" | "incoming";
  otherSlug: string;
  otherTitle: string;
  type: string;
  reason: string;
  source: string;
  pending: boolean;
  confidence: number;
}

function rowsOf(related: RelatedForPage): Row[] {
  const out = related.outgoing.map((r) => ({
    relationId: asText(r.relationId),
    direction: "outgoing" as const,
    otherSlug: asText(r.targetSlug),
    otherTitle: asText(r.targetTitle) || asText(r.targetSlug),
    type: asText(r.relationType),
    reason: asText(r.reason),
    source: asText(r.source),
    pending: r.status === "pending",
    confidence: asNumber(r.confidence),
  }));
  const inc = related.incoming.map((r) => ({
    relationId: asText(r.relationId),
    direction: "incoming" as const,
    otherSlug: asText(r.sourceSlug),
    otherTitle: asText(r.sourceTitle) || asText(r.sourceSlug),
    type: asText(r.relationType),
    reason: asText(r.reason),
    source: asText(r.source),
    pending: r.status === "pending",
    confidence: asNumber(r.confidence),
  }));
  return [...out, ...inc];
}

// "关系网": the page's relations, outgoing first; pending outgoing ones can be confirmed
// or ignored here (an incoming one only from the page that holds it).
export function RelationsSection({ related, onChanged, onFailed }: { related: RelatedForPage; onChanged: () => void; onFailed: (message: string) => void }) {
  const [busy, setBusy] = useState<string | null>(null);
  const rows = rowsOf(related);
  if (rows.length === 0) return null;
  const act = async (id: string, command: "store.confirmRelation" | "store.rejectRelation", fallback: string) => {
    setBusy(id);
    try {
      await invoke(command, { relationId: id });
      onChanged();
    } catch (e) {
      onFailed(errorText(e) || fallback);
    } finally {
      setBusy(null);
    }
  };
  return (
    <section className="entry-section" aria-labelledby="entry-relations">
      <h2 id="entry-relations">关系网 · {rows.length} 条</h2>
      <ul className="relation-list">
        {rows.map((r) => (
          <li key={`${r.direction}-${r.relationId}`} className={r.pending ? "relation pending" : "relation"} data-testid="relation-row">
            <span className="relation-direction">{r.direction === "outgoing" ? "相关" : "反向链接"}</span>
            <span className="relation-type">{relationTypeLabel(r.type)}</span>
            {r.pending && <span className="relation-flag">待确认</span>}
            {r.source === "manual" && (
              <span className="relation-flag" title="由你在正文中手敲 [[wikilink]] 建立">
                手动
              </span>
            )}
            <Link to={entryAddress(r.otherSlug)} className="relation-title">
              {r.otherTitle}
            </Link>
            {r.pending && r.direction === "outgoing" && (
              <span className="relation-buttons">
                <Button small variant="primary" busy={busy === r.relationId} disabled={busy !== null} onClick={() => act(r.relationId, "store.confirmRelation", "确认失败")}>
                  确认
                </Button>
                <Button small disabled={busy !== null} onClick={() => act(r.relationId, "store.rejectRelation", "忽略失败")}>
                  忽略
                </Button>
              </span>
            )}
            {r.reason && <span className="relation-reason">↳ {r.reason}</span>}
          </li>
        ))}
      </ul>
    </section>
  );
}
