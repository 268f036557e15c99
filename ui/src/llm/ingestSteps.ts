// The steps of the progress display and what it shows for each. The stages themselves
// come from the core as the work happens (job events); this file only names them.
export interface StepText {
  title: string;
  hint: string;
}

export const STEP_TEXTS: Record<string, StepText> = {
  saving: { title: "保存到本地", hint: "档案只存在你的设备上，不上传服务器" },
  "sending-parallel": { title: "AI 处理中", hint: "并行执行：决策合并方案 + 抽取档案元数据" },
  "compiling-parallel": { title: "AI 分析全文", hint: "正在解析 LLM 的决策建议和档案内容" },
  "analyzing-relations": { title: "分析关联", hint: "跟现有档案找关联(LLM-as-retriever)" },
  preparing: { title: "读取档案", hint: "读取源档案和目标档案内容" },
  merging: { title: "合并内容", hint: "从源档案提取要点，追加到目标档案末尾" },
  archiving: { title: "标记关系并归档", hint: "建立双向合并关系 + 源档案移到回收箱" },
};

export const FULL_STEPS = ["sending-parallel", "compiling-parallel", "analyzing-relations", "saving"];
export const MERGE_STEPS = ["preparing", "merging", "archiving"];

export function isMergeList(steps: readonly string[]): boolean {
  return steps.length === MERGE_STEPS.length && steps.every((s, i) => s === MERGE_STEPS[i]);
}

export interface ProgressTexts {
  title: string;
  note: string;
  errorTitle: string;
}

export function progressTexts(steps: readonly string[]): ProgressTexts {
  return isMergeList(steps)
    ? { title: "正在合并档案", note: "通常需要 1-2 秒(本地操作，不需要 AI)", errorTitle: "合并失败" }
    : { title: "AI 正在整理档案", note: "通常需要 15-30 秒(决策 + 抽取 + 关联分析)", errorTitle: "LLM 调用失败" };
}

// Percent shown by the bar: 5 before any step is current, 100 in the error state,
// otherwise the current step's position (0 when the stage is not in the list).
export function progressPercent(steps: readonly string[], stage: string | null, failed: boolean): number {
  if (failed) return 100;
  if (stage === null) return 5;
  const index = steps.indexOf(stage);
  if (index < 0) return 0;
  return Math.round(((index + 1) / steps.length) * 100);
}

export type StepState = "done" | "active" | "pending";

export function stepState(steps: readonly string[], stage: string | null, step: string): StepState {
  const current = stage === null ? -1 : steps.indexOf(stage);
  const index = steps.indexOf(step);
  if (current < 0) return "pending";
  if (index < current) return "done";
  return index === current ? "active" : "pending";
}
