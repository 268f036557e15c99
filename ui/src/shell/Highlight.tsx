import type { ReactNode } from "react";

// A snippet with its matched ranges marked. Ranges are [start, end) in characters (code
// points) and sorted by start; a range starting before the end of the previous one is
// skipped.
export function Highlight({ text, ranges }: { text: string; ranges?: number[][] }) {
  if (!ranges || ranges.length === 0) return <>{text}</>;
  const chars = Array.from(text);
  const parts: ReactNode[] = [];
  let at = 0;
  for (const range of ranges) {
    const start = range[0] ?? 0;
    const end = Math.min(range[1] ?? 0, chars.length);
    if (start < at || end <= start) continue;
    if (start > at) parts.push(chars.slice(at, start).join(""));
    parts.push(<mark key={start}>{chars.slice(start, end).join("")}</mark>);
    at = end;
  }
  if (at < chars.length) parts.push(chars.slice(at).join(""));
  return <>{parts}</>;
}
