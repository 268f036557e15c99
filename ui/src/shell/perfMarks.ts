// Performance marks that the browser benchmarks read (bench/browser/). Each name keeps
// only its latest mark, so a long session does not pile them up.
export function mark(name: string): void {
  performance.clearMarks(name);
  performance.mark(name);
}

// A mark at the start of the frame after this one: the frame that shows a commit.
export function markNextFrame(name: string): void {
  requestAnimationFrame(() => mark(name));
}
