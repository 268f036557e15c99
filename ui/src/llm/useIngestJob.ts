import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, onEvent, type Delta } from "../api/commands";
import { CommandError } from "../api/transport";
import { FULL_STEPS } from "./ingestSteps";
import type { ProgressState } from "./IngestProgress";
import type { MergeQuestionView } from "./MergeConfirm";

type Answer = "abort" | "create" | "merge";

interface JobEvent {
  jobId: string;
  kind: string;
  stage: string;
  detail?: unknown;
  error?: unknown;
}

interface IngestDetail {
  steps?: string[];
  question?: MergeQuestionView;
}

interface IngestOutcome {
  outcome: "created" | "merged" | "aborted";
  openSlug: string;
}

export type IngestEnd = { kind: "opened"; slug: string } | { kind: "aborted" } | { kind: "failed" };

// The text shown for a failure: an HTTP error's detail, else the message, else the default.
function failureText(error: unknown): string {
  if (error && typeof error === "object") {
    const e = error as { detail?: unknown; message?: unknown };
    if (typeof e.detail === "string" && e.detail) return e.detail;
    if (typeof e.message === "string" && e.message) return e.message;
  }
  if (error instanceof CommandError && error.message) return error.message;
  return "LLM 调用失败";
}

// Polls the job now and then as well: a stage event lost on the way (a reconnect of the
// event stream) must not leave the dialog waiting forever.
const CATCH_UP_MS = 2000;

// Runs an ingest job and follows it: the progress display's state, the merge question,
// and how the job ended.
export function useIngestJob(onEnd: (end: IngestEnd) => void) {
  const [progress, setProgress] = useState<ProgressState | null>(null);
  const [question, setQuestion] = useState<MergeQuestionView | null>(null);
  const [busy, setBusy] = useState(false);
  const jobId = useRef<string | null>(null);
  const early = useRef<JobEvent[]>([]);
  const finished = useRef(false);
  const endRef = useRef(onEnd);
  endRef.current = onEnd;

  const finish = useCallback(async (id: string, failedWith?: unknown) => {
    if (finished.current || jobId.current !== id) return;
    finished.current = true;
    setQuestion(null);
    if (failedWith !== undefined) {
      setProgress((p) => ({ steps: p?.steps ?? FULL_STEPS, stage: p?.stage ?? null, error: failureText(failedWith) }));
      setBusy(false);
      endRef.current({ kind: "failed" });
      return;
    }
    try {
      const status = await invoke("jobs.status", { jobId: id });
      const result = status?.result as IngestOutcome | undefined;
      if (status?.state === "failed") {
        finished.current = false;
        return finish(id, status.error ?? {});
      }
      setBusy(false);
      if (!result || result.outcome === "aborted") {
        setProgress(null);
        endRef.current({ kind: "aborted" });
      } else {
        setProgress(null);
        endRef.current({ kind: "opened", slug: result.openSlug });
      }
    } catch (e) {
      finished.current = false;
      return finish(id, e);
    }
  }, []);

  const apply = useCallback(
    (event: JobEvent) => {
      const id = jobId.current;
      if (!id || event.jobId !== id || finished.current) return;
      const detail = (event.detail ?? {}) as IngestDetail;
      if (event.stage === "done") return void finish(id);
      if (event.stage === "failed") return void finish(id, event.error ?? {});
      if (event.stage === "merge-question" && detail.question) {
        setQuestion(detail.question);
        return;
      }
      setProgress((p) => ({ steps: detail.steps ?? p?.steps ?? FULL_STEPS, stage: event.stage || null, error: null }));
    },
    [finish],
  );

  // Subscribed while the owner is mounted, so the event stream is open before a job starts.
  useEffect(() => {
    return onEvent((event) => {
      if (event.name !== "job" || event.payload.kind !== "ingest") return;
      const payload = event.payload as JobEvent;
      if (jobId.current === null) early.current.push(payload);
      else apply(payload);
    });
  }, [apply]);

  useEffect(() => {
    if (!busy) return undefined;
    const timer = window.setInterval(async () => {
      const id = jobId.current;
      if (!id || finished.current) return;
      const state = await invoke("llm.ingestState", { jobId: id }).catch(() => null);
      if (state) {
        if (state.question) setQuestion((q) => q ?? state.question);
        else if (state.stage) setProgress((p) => (p && !p.error ? { ...p, steps: state.steps, stage: state.stage } : p));
        return;
      }
      const status = await invoke("jobs.status", { jobId: id }).catch(() => null);
      if (status && status.state !== "running") void finish(id, status.state === "failed" ? status.error ?? {} : undefined);
    }, CATCH_UP_MS);
    return () => window.clearInterval(timer);
  }, [busy, finish]);

  const start = useCallback(
    async (title: string, delta: Delta) => {
      finished.current = false;
      jobId.current = null;
      early.current = [];
      setBusy(true);
      setQuestion(null);
      setProgress({ steps: FULL_STEPS, stage: null, error: null });
      try {
        const started = await invoke("llm.startIngest", { title, delta });
        jobId.current = started.jobId;
        for (const e of early.current.splice(0)) apply(e);
      } catch (e) {
        jobId.current = "not-started";
        void finish("not-started", e);
      }
    },
    [apply, finish],
  );

  const answer = useCallback(async (reply: Answer) => {
    const id = jobId.current;
    setQuestion(null);
    if (!id) return;
    if (reply === "abort") setProgress(null);
    await invoke("llm.answerIngestQuestion", { jobId: id, answer: reply }).catch(() => false);
  }, []);

  const closeProgress = useCallback(() => {
    setProgress(null);
  }, []);

  return { progress, question, busy, start, answer, closeProgress };
}
