import { useEffect, useState } from "react";
import { invoke } from "../api/commands";
import "./media.css";
import { Button, Card, errorText } from "../kit";
import type { JobProgress } from "./followJob";
import { exportLibrary, exportSummary } from "./libraryExport";

type Outcome = { kind: "ok"; text: string; failures?: string } | { kind: "error"; text: string };

// "导出 Markdown 文件夹": the whole library as .md files in folders like the groups, the
// media beside them; progress while the export job runs, then what was written.
export function ExportCard() {
  const [pickers, setPickers] = useState<boolean | null>(null);
  const [progress, setProgress] = useState<JobProgress | null>(null);
  const [running, setRunning] = useState(false);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  useEffect(() => {
    void invoke("media.nativePickers").then(setPickers);
  }, []);

  const run = async () => {
    setRunning(true);
    setOutcome(null);
    setProgress(null);
    try {
      const result = await exportLibrary(setProgress);
      if (result) setOutcome({ kind: "ok", ...exportSummary(result) });
    } catch (error) {
      setOutcome({ kind: "error", text: "✗ " + (errorText(error) || "导出失败") });
    } finally {
      setRunning(false);
      setProgress(null);
    }
  };

  return (
    <Card title="导出 Markdown">
      <p>把全部档案导出成标准 .md 文件, 目录结构跟你的分组一致,图片放在 media/ 里。</p>
      <p className="muted small">你的数据永远是你的,随时可导出为标准 Markdown。</p>
      <div className="card-row">
        <Button onClick={run} disabled={running || pickers === false} aria-busy={running || undefined}>
          {running ? "正在导出…" : "导出 Markdown 文件夹"}
        </Button>
        {pickers === false && <span className="muted small">选择导出文件夹需要桌面版</span>}
      </div>
      {running && progress && progress.total > 0 && (
        <div className="media-progress">
          <progress max={progress.total} value={progress.done} aria-label="导出进度" />
          <span className="muted small">
            {progress.done} / {progress.total}
          </span>
        </div>
      )}
      {outcome && (
        <div className={`media-outcome ${outcome.kind}`} role={outcome.kind === "error" ? "alert" : "status"}>
          <div>{outcome.text}</div>
          {outcome.kind === "ok" && outcome.failures && <div className="media-failures">{outcome.failures}</div>}
        </div>
      )}
    </Card>
  );
}
