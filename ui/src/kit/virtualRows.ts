import { useCallback, useEffect, useState, type RefObject } from "react";

export interface RowWindow {
  // First and one-past-last row to draw (overscan included).
  start: number;
  end: number;
  totalHeight: number;
}

// Which rows of a long list of equal-height rows are near the visible part of a
// scrolling container, so only those are drawn. The container must have a fixed height.
export function useVirtualRows(container: RefObject<HTMLElement>, count: number, rowHeight: number, overscan = 8): RowWindow {
  const [view, setView] = useState({ scrollTop: 0, height: 600 });
  const measure = useCallback(() => {
    const el = container.current;
    if (el) setView((v) => (v.scrollTop === el.scrollTop && v.height === el.clientHeight ? v : { scrollTop: el.scrollTop, height: el.clientHeight }));
  }, [container]);

  useEffect(() => {
    const el = container.current;
    if (!el) return undefined;
    measure();
    el.addEventListener("scroll", measure, { passive: true });
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => {
      el.removeEventListener("scroll", measure);
      observer.disconnect();
    };
  }, [container, measure]);

  const first = Math.floor(view.scrollTop / rowHeight);
  const visible = Math.ceil(view.height / rowHeight) + 1;
  const start = Math.max(0, first - overscan);
  const end = Math.min(count, first + visible + overscan);
  return { start, end, totalHeight: count * rowHeight };
}
