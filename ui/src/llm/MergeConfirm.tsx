import { Button, Dialog } from "../kit";

export interface MergeQuestionView {
  targetPageId: string;
  targetTitle: string;
  reason: string;
}

// The question an ingest asks when the model wants the material merged into an existing
// page. Closing it (Escape, backdrop) means: stop, store nothing.
export function MergeConfirm({
  question,
  onMerge,
  onCreate,
  onAbort,
}: {
  question: MergeQuestionView;
  onMerge: () => void;
  onCreate: () => void;
  onAbort: () => void;
}) {
  return (
    <Dialog
      title="这篇和已有档案像是同一主题"
      onClose={onAbort}
      footer={
        <>
          <Button onClick={onCreate}>还是单独建页</Button>
          <Button variant="primary" onClick={onMerge}>
            合并进去
          </Button>
        </>
      }
    >
      <div className="merge-confirm">
        <p>
          目标档案:<strong>《{question.targetTitle}》</strong>
        </p>
        {question.reason && <p className="muted">判定理由:{question.reason}</p>}
        <div className="merge-explain">
          <h3>「合并进去」会发生什么</h3>
          <ul>
            <li>
              这篇的内容会作为附录追加到目标档案末尾,目标档案<strong>原有正文不会被改写</strong>
            </li>
            <li>这篇会移进回收箱(30 天内可恢复)</li>
            <li>之后可在目标档案底部点「拆分」撤销这次合并</li>
          </ul>
        </div>
        <p className="muted small">不确定就选「还是单独建页」—— 两篇档案之间仍然会自动建立关联。</p>
      </div>
    </Dialog>
  );
}
