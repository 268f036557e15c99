import { Button } from "./Button";
import { Dialog } from "./Dialog";
import { Spinner } from "./Spinner";

export interface ProgressStep {
  id: string;
  title: string;
  hint: string;
}

// The progress display of long work that runs in named steps: the steps in order, the
// current one with its hint, the ones before it done (all of them once `finished`). With
// an error the display shows it and can be closed; while the work runs it cannot.
export function StepProgress({ title, steps, current, finished, error, onClose }: { title: string; steps: ProgressStep[]; current: string; finished?: boolean; error?: string | null; onClose: () => void }) {
  const at = finished ? steps.length : Math.max(0, steps.findIndex((s) => s.id === current));
  return (
    <Dialog title={title} onClose={onClose} dismissible={!!error} footer={error ? <Button onClick={onClose}>关闭</Button> : undefined}>
      <ol className="k-steps">
        {steps.map((s, i) => {
          const state = i < at ? "done" : i === at ? (error ? "failed" : "current") : "todo";
          return (
            <li key={s.id} className={`k-step ${state}`} aria-current={state === "current" ? "step" : undefined}>
              <span className="k-step-mark" aria-hidden="true">
                {state === "done" ? "✓" : state === "current" ? <Spinner /> : state === "failed" ? "!" : i + 1}
              </span>
              <span className="k-step-body">
                <span className="k-step-title">{s.title}</span>
                {state === "current" && <span className="k-step-hint">{s.hint}</span>}
              </span>
            </li>
          );
        })}
      </ol>
      {error && (
        <div className="k-message error" role="alert">
          {error}
        </div>
      )}
    </Dialog>
  );
}
