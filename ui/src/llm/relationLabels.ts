// The words the page view uses for relation types and sources.
const TYPE_LABELS: Record<string, string> = {
  related: "相关",
  builds_on: "延伸",
  extends: "被延伸",
  contrasts: "对比",
  contrasted_by: "被对比",
  depends_on: "依赖",
  required_by: "被依赖",
  implements: "实现",
  implemented_as: "被实现",
};

const SOURCE_LABELS: Record<string, string> = { llm: "LLM", wikilink: "Wikilink", merge: "Merge", query: "问答" };

export function relationTypeLabel(type: string): string {
  return TYPE_LABELS[type] ?? type;
}

export function relationSourceLabel(source: string): string {
  return SOURCE_LABELS[source] ?? source;
}

// "2025/03/07" from the first ten characters of a merge time.
export function mergeDate(mergedAt: unknown): string {
  return typeof mergedAt === "string" ? mergedAt.slice(0, 10).replaceAll("-", "/") : "";
}
