// The editor's selection as its change listeners see it, worked out at most once per
// change. The toolbar, the [[ picker and the image handles all ask after every keystroke;
// Quill's getSelection() first re-reads the whole document and then counts the position
// from the top, which on a long page costs more than the keystroke itself.
import type Quill from "quill/core";
import type { Range } from "quill/core/selection";

interface Tracker {
  range: Range | null;
  known: boolean;
}

const trackers = new WeakMap<Quill, Tracker>();

// Must be called right after the editor is made, before anything else listens to it, so
// that every listener of a change finds the remembered selection already forgotten.
export function trackSelection(quill: Quill): () => void {
  const tracker: Tracker = { range: null, known: false };
  trackers.set(quill, tracker);
  const onChange = (name: string, ...args: unknown[]) => {
    // A selection change carries its range; after a text change it is counted when asked.
    tracker.known = name === "selection-change";
    tracker.range = tracker.known ? (args[0] as Range | null) : null;
    // Only the code running for this change may use it: later code counts again.
    queueMicrotask(() => (tracker.known = false));
  };
  quill.on("editor-change", onChange);
  return () => {
    quill.off("editor-change", onChange);
    trackers.delete(quill);
  };
}

// The current selection, or null when the editor has none.
export function currentSelection(quill: Quill): Range | null {
  const tracker = trackers.get(quill);
  if (!tracker) return quill.getSelection();
  if (!tracker.known) {
    // The editor has taken in the latest edits before it reports a change, so the
    // document need not be re-read; only the position is counted.
    tracker.range = quill.selection.getRange()[0];
    tracker.known = true;
    queueMicrotask(() => (tracker.known = false));
  }
  return tracker.range;
}
