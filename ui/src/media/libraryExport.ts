import { invoke, type LibraryExportResult } from "../api/commands";
import { CommandError } from "../api/transport";
import { followJob, type JobProgress } from "./followJob";

// The whole library as Markdown files: the core asks for the folder with the native
// dialog, then exports as a job. null when the user cancelled (or there are no dialogs).
export async function exportLibrary(onProgress?: (p: JobProgress) => void): Promise<LibraryExportResult | null> {
  const started = await invoke("media.exportLibraryMarkdown");
  if (!started) return null;
  const status = await followJob(started.jobId, onProgress);
  if (status.state === "done") return status.result as LibraryExportResult;
  const error = status.error as { name?: string; message?: string } | undefined;
  throw new CommandError({ name: error?.name ?? "Error", message: error?.message || "导出失败" });
}

export function exportSummary(result: LibraryExportResult): { text: string; failures?: string } {
  return {
    text: `导出成功:${result.pageCount} 篇档案、${result.mediaCount} 张图片`,
    failures: result.failed.length > 0 ? `失败 ${result.failed.length} 篇:${result.failed.join("、")}` : undefined,
  };
}
