import { useState } from "react";
import type { Delta } from "../api/commands";
import { Button, Dialog, FormMessage, TextField } from "../kit";
import { IngestProgress } from "./IngestProgress";
import { EMPTY_DOCUMENT, MaterialEditor } from "./MaterialEditor";
import { MergeConfirm } from "./MergeConfirm";
import { useIngestJob } from "./useIngestJob";
import "./llm.css";

type Mode = "manual" | "link" | "template";
const MODES: Array<{ mode: Mode; label: string; ready: boolean }> = [
  { mode: "manual", label: "手动编写", ready: true },
  { mode: "link", label: "从链接抓取", ready: false },
  { mode: "template", label: "从模板", ready: false },
];

// "新建档案": material in, a compiled page out. The input stays while the work runs and
// after a failure; a success closes the dialog and opens the page.
export function NewPageDialog({ onClose, onOpenPage }: { onClose: () => void; onOpenPage: (slug: string) => void }) {
  const [mode, setMode] = useState<Mode>("manual");
  const [title, setTitle] = useState("");
  const [doc, setDoc] = useState<Delta>(EMPTY_DOCUMENT);
  const [error, setError] = useState<string | null>(null);
  const job = useIngestJob((end) => {
    if (end.kind !== "opened") return;
    setTitle("");
    setDoc(EMPTY_DOCUMENT);
    onOpenPage(end.slug);
  });

  const create = () => {
    if (!title.trim()) {
      setError("标题不能为空");
      return;
    }
    setError(null);
    void job.start(title, doc);
  };

  const close = () => {
    if (job.busy) return;
    job.closeProgress();
    onClose();
  };

  const showProgress = job.progress !== null && job.question === null;
  return (
    <>
      <Dialog
        title="新建档案"
        wide
        onClose={close}
        dismissible={!job.busy}
        footer={
          <>
            <Button onClick={close} disabled={job.busy}>
              取消
            </Button>
            <Button variant="primary" onClick={create} busy={job.busy}>
              创建
            </Button>
          </>
        }
      >
        <div className="new-page" data-testid="new-page-dialog">
          <div className="new-page-modes" role="tablist" aria-label="新建方式">
            {MODES.map((m) => (
              <button
                key={m.mode}
                role="tab"
                type="button"
                aria-selected={mode === m.mode}
                disabled={!m.ready || job.busy}
                className={mode === m.mode ? "active" : ""}
                onClick={() => setMode(m.mode)}
              >
                {m.label}
              </button>
            ))}
          </div>
          <TextField
            label="标题"
            placeholder="给这个档案起一个名字…"
            value={title}
            onChange={(value) => {
              setTitle(value);
              setError(null);
            }}
            disabled={job.busy}
          />
          <MaterialEditor
            label="内容"
            optionalNote="(富文本，留空也可以)"
            placeholder="在这里写下这份档案的内容…支持标题、粗体、斜体、列表、链接,输入 [[ 链接档案。"
            value={doc}
            onChange={setDoc}
            disabled={job.busy}
          />
          {error && <FormMessage>{error}</FormMessage>}
        </div>
      </Dialog>
      {showProgress && job.progress && <IngestProgress state={job.progress} onClose={job.closeProgress} />}
      {job.question && (
        <MergeConfirm
          question={job.question}
          onMerge={() => void job.answer("merge")}
          onCreate={() => void job.answer("create")}
          onAbort={() => void job.answer("abort")}
        />
      )}
    </>
  );
}
