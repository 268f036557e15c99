import { useEffect, useRef, useState } from "react";
import { invoke, type PageSummary } from "../api/commands";
import { Button, Dialog, TextField } from "../kit";

export interface MergeTarget {
  id: string;
  slug: string;
  title: string;
}

// "删除档案" from the page view: merge the page into another one, or move it to the
// recycle bin. The work itself runs behind the progress display of the caller.
export function DeleteDialog({ pageId, title, onMerge, onTrash, onClose }: { pageId: string; title: string; onMerge: (target: MergeTarget) => void; onTrash: () => void; onClose: () => void }) {
  const [step, setStep] = useState<"choose" | "merge">("choose");
  return (
    <Dialog title="删除档案" wide={step === "merge"} onClose={onClose}>
      {step === "choose" ? (
        <>
          <p>确定要删除「{title}」吗？ 可以合并到现有档案，或移到回收箱。</p>
          <div className="delete-choices">
            <button type="button" className="delete-choice" onClick={() => setStep("merge")}>
              <span className="delete-choice-title">合并到现有档案</span>
              <span className="delete-choice-text">选一个目标档案，内容追加到目标末尾</span>
            </button>
            <button type="button" className="delete-choice" onClick={onTrash}>
              <span className="delete-choice-title">移到回收箱</span>
              <span className="delete-choice-text">30 天内可恢复</span>
            </button>
            <Button onClick={onClose}>取消</Button>
          </div>
        </>
      ) : (
        <MergeTargetStep pageId={pageId} title={title} onBack={() => setStep("choose")} onMerge={onMerge} />
      )}
    </Dialog>
  );
}

function MergeTargetStep({ pageId, title, onBack, onMerge }: { pageId: string; title: string; onBack: () => void; onMerge: (target: MergeTarget) => void }) {
  const [query, setQuery] = useState("");
  const [pages, setPages] = useState<PageSummary[] | null>(null);
  const [total, setTotal] = useState(0);
  const [chosen, setChosen] = useState<PageSummary | null>(null);
  const request = useRef(0);
  useEffect(() => {
    const mine = ++request.current;
    invoke("store.filterPagesByText", { query, excludeId: pageId, matchTags: false, limit: 50 }).then(
      (r) => {
        if (mine !== request.current) return;
        setPages(r.pages);
        setTotal(r.total);
      },
      () => mine === request.current && setPages([]),
    );
  }, [query, pageId]);
  return (
    <>
      <p>选一个目标档案，将「{title}」 合并到它末尾。</p>
      <TextField label="搜索" value={query} onChange={setQuery} placeholder="搜索档案..." autoFocus />
      <div className="picker-list" role="radiogroup" aria-label="目标档案">
        {pages && pages.length === 0 && <p className="muted">{total === 0 ? "没有其它档案" : "没有匹配的档案"}</p>}
        {pages?.map((p) => (
          <button
            key={p.id}
            type="button"
            role="radio"
            aria-checked={chosen?.id === p.id}
            className={chosen?.id === p.id ? "merge-target chosen" : "merge-target"}
            onClick={() => setChosen(p)}
          >
            <span className="merge-target-title">{p.title || "未命名"}</span>
            <span className="merge-target-slug">/{p.slug}</span>
          </button>
        ))}
      </div>
      <footer className="k-dialog-footer">
        <Button onClick={onBack}>返回</Button>
        <Button variant="primary" disabled={!chosen} onClick={() => chosen && onMerge({ id: chosen.id, slug: chosen.slug, title: chosen.title })}>
          合并
        </Button>
      </footer>
    </>
  );
}
