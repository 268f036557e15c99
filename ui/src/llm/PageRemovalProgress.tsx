import { useEffect, useRef, useState } from "react";
import { invoke } from "../api/commands";
import { asText } from "../api/values";
import { StepProgress, errorText, type ProgressStep } from "../kit";
import type { MergeTarget } from "./DeleteDialog";
import { entryAddress } from "../shell/addresses";

export type Removal = { kind: "merge"; target: MergeTarget } | { kind: "trash" };

const MERGE_STEPS: ProgressStep[] = [
  { id: "preparing", title: "读取档案", hint: "读取源档案和目标档案内容" },
  { id: "merging", title: "合并内容", hint: "从源档案提取要点，追加到目标档案末尾" },
  { id: "archiving", title: "标记关系并归档", hint: "建立双向合并关系 + 源档案移到回收箱" },
];

// How long the finished display stays before the next screen opens.
const SETTLE_MS = 500;

// Runs the delete dialog's choice — merge into another page, or move to the recycle bin —
// behind the merge progress display, then opens the page that remains (or home).
export function PageRemovalProgress({ pageId, removal, onDone }: { pageId: string; removal: Removal; onDone: (to: string) => void }) {
  const [current, setCurrent] = useState(removal.kind === "merge" ? "preparing" : "archiving");
  const [finished, setFinished] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const started = useRef(false);
  const doneRef = useRef(onDone);
  doneRef.current = onDone;

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    (async () => {
      try {
        let to = "/";
        if (removal.kind === "merge") {
          const result = await invoke("store.mergePageInto", { sourcePageId: pageId, targetPageId: removal.target.id });
          const target = result.target as Record<string, unknown> | null;
          to = entryAddress(asText(target?.slug, removal.target.slug));
        } else {
          const page = await invoke("store.readPageById", { id: pageId });
          if (!page) throw new Error("找不到档案");
          await invoke("store.softDeletePage", { pageId });
        }
        setCurrent("archiving");
        setFinished(true);
        window.setTimeout(() => doneRef.current(to), SETTLE_MS);
      } catch (e) {
        setError(errorText(e) || (removal.kind === "merge" ? "合并失败" : "删除失败"));
      }
    })();
  }, [pageId, removal]);

  return (
    <StepProgress
      title={removal.kind === "merge" ? "合并档案" : "移到回收箱"}
      steps={MERGE_STEPS}
      current={current}
      finished={finished}
      error={error}
      onClose={() => doneRef.current("/")}
    />
  );
}
