// Where a screen was scrolled to, per history entry, so that going back to a page shows
// it where the reader left it. Kept for this run of the interface only.
const positions = new Map<string, number>();
const LIMIT = 200;

// The element that scrolls the screen: the nearest ancestor that scrolls vertically.
export function scrollerOf(el: HTMLElement | null): HTMLElement {
  for (let node = el?.parentElement ?? null; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if ((overflow === "auto" || overflow === "scroll") && node.scrollHeight > node.clientHeight) return node;
  }
  return (document.scrollingElement as HTMLElement | null) ?? document.documentElement;
}

export function rememberScroll(key: string, top: number): void {
  positions.delete(key);
  positions.set(key, top);
  if (positions.size > LIMIT) {
    const oldest = positions.keys().next().value;
    if (oldest !== undefined) positions.delete(oldest);
  }
}

export function recalledScroll(key: string): number | undefined {
  return positions.get(key);
}
