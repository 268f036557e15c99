import type { ReactNode } from "react";

// The colour families of the page-type badges, plus "group" for a page's group.
export type PillTone = "amber" | "neutral" | "blue" | "green" | "red" | "sand" | "group";

// A small rounded label. "primary" is the stronger style (a page's first type).
export function Pill({ tone = "neutral", primary, title, children }: { tone?: PillTone; primary?: boolean; title?: string; children: ReactNode }) {
  return (
    <span className={`k-pill tone-${tone}${primary ? " primary" : ""}`} title={title}>
      {children}
    </span>
  );
}
