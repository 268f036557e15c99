import { useState } from "react";
import { Link } from "react-router-dom";
import { invoke } from "../api/commands";
import { asObjectList, asText, asTextList } from "../api/values";
import { Button, errorText } from "../kit";
import { mergeDate } from "./relationLabels";
import { entryAddress } from "../shell/addresses";

// Splitting a merge, from either side: the same operation on the record's id.
function useSplit(onChanged: () => void, onFailed: (message: string) => void) {
  const [busy, setBusy] = useState<string | null>(null);
  const split = async (relationId: string) => {
    setBusy(relationId);
    try {
      await invoke("store.splitPageFromMerge", { relationId });
      onChanged();
    } catch (e) {
      onFailed(errorText(e) || "拆分失败");
    } finally {
      setBusy(null);
    }
  };
  return { busy, split };
}

// "合并来源": the pages merged into this one, with their key points, each can be split off.
export function MergeSourcesSection({ records, onChanged, onFailed }: { records: unknown[]; onChanged: () => void; onFailed: (message: string) => void }) {
  const items = asObjectList(records);
  const { busy, split } = useSplit(onChanged, onFailed);
  if (items.length === 0) return null;
  return (
    <section className="entry-section" aria-labelledby="entry-merge-sources">
      <h2 id="entry-merge-sources">合并来源 · {items.length} 篇</h2>
      <p className="entry-note">合并只记录关系,不会改动本页正文</p>
      <ul className="merge-list">
        {items.map((m) => {
          const id = asText(m.relationId);
          const title = asText(m.sourceTitle) || asText(m.sourceSlug);
          const points = asTextList(m.keyPoints);
          return (
            <li key={id} className="merge-item">
              <div className="merge-head">
                <Link to={entryAddress(asText(m.sourceSlug))} title={`${title}\n(点击查看被合并的原始档案)`} className="merge-title">
                  {title}
                </Link>
                <span className="merge-date">{mergeDate(m.mergedAt)} 合并</span>
                <Button small title="拆分(把这篇还原成独立档案)" busy={busy === id} disabled={busy !== null} onClick={() => split(id)}>
                  拆分
                </Button>
              </div>
              {points.length > 0 ? (
                <ol className="merge-points">
                  {points.map((p, i) => (
                    <li key={i}>{p}</li>
                  ))}
                </ol>
              ) : (
                <p className="entry-note">这是较早版本的合并记录,要点留在正文里 —— 可点上方标题查看原文,或拆分还原。</p>
              )}
              {asText(m.reason) && <p className="merge-reason">合并理由:{asText(m.reason)}</p>}
            </li>
          );
        })}
      </ul>
    </section>
  );
}

// "已合并至": the pages this one was merged into; each merge can be undone from here.
export function MergedIntoSection({ records, onChanged, onFailed }: { records: unknown[]; onChanged: () => void; onFailed: (message: string) => void }) {
  const items = asObjectList(records);
  const { busy, split } = useSplit(onChanged, onFailed);
  if (items.length === 0) return null;
  return (
    <section className="entry-section" aria-labelledby="entry-merged-into">
      <h2 id="entry-merged-into">已合并至 · {items.length} 篇</h2>
      <ul className="merge-list">
        {items.map((m) => {
          const id = asText(m.relationId);
          return (
            <li key={id} className="merge-item">
              <div className="merge-head">
                <Link to={entryAddress(asText(m.sourceSlug))} className="merge-title">
                  {asText(m.sourceTitle) || asText(m.sourceSlug)}
                </Link>
                <span className="merge-date">{mergeDate(m.mergedAt)} 合并</span>
                <Button small title="取消合并(把这页从合并中拆出来)" busy={busy === id} disabled={busy !== null} onClick={() => split(id)}>
                  取消合并
                </Button>
              </div>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
