import { Button, Dialog } from "../kit";
import { STEP_TEXTS, progressPercent, progressTexts, stepState } from "./ingestSteps";

export interface ProgressState {
  steps: string[];
  stage: string | null;
  error: string | null;
}

// The progress display of model work: the steps with the current one's hint, a bar, and
// in the error state the message with a way to close. It can be closed only in the error
// state or before any step is current.
export function IngestProgress({ state, onClose }: { state: ProgressState; onClose: () => void }) {
  const { steps, stage, error } = state;
  const texts = progressTexts(steps);
  const failed = error !== null;
  const percent = progressPercent(steps, stage, failed);
  return (
    <Dialog title={texts.title} onClose={onClose} dismissible={failed || stage === null}>
      <div className="ingest-progress" data-testid="ingest-progress" data-stage={stage ?? ""}>
        {!failed && <p className="muted small">{texts.note}</p>}
        <div
          className={failed ? "ingest-bar failed" : "ingest-bar"}
          role="progressbar"
          aria-label={texts.title}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={percent}
        >
          <div style={{ width: `${percent}%` }} />
        </div>
        {failed ? (
          <div className="ingest-error" role="alert">
            <h3>{texts.errorTitle}</h3>
            <p className="ingest-error-message">{error}</p>
            <p className="muted small">输入已保留，可关闭后重试。</p>
            <div className="ingest-error-actions">
              <Button variant="primary" onClick={onClose}>
                关闭
              </Button>
            </div>
          </div>
        ) : (
          <ol className="ingest-steps">
            {steps.map((step) => {
              const state = stepState(steps, stage, step);
              const text = STEP_TEXTS[step] ?? { title: step, hint: "" };
              return (
                <li key={step} className={`ingest-step ${state}`} aria-current={state === "active" ? "step" : undefined}>
                  <span className="ingest-step-mark" aria-hidden="true">
                    {state === "done" ? "✓" : state === "active" ? "●" : "○"}
                  </span>
                  <span className="ingest-step-body">
                    <span className="ingest-step-title">
                      {text.title}
                      <span className="k-visually-hidden">{state === "done" ? "（已完成）" : state === "active" ? "（进行中）" : ""}</span>
                    </span>
                    {state === "active" && <span className="ingest-step-hint">{text.hint}</span>}
                  </span>
                </li>
              );
            })}
          </ol>
        )}
      </div>
    </Dialog>
  );
}
