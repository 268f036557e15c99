// Typing in a long page. When a keystroke changes one text node, Quill derives the change
// from that node alone — but only for ASCII text; for anything else (every Chinese
// character) it rebuilds and diffs the whole document, which on a page of a megabyte takes
// longer than a frame. This extends the same shortcut to all text without surrogate
// halves (those stay with Quill's full path, where splitting a pair cannot happen).
import type Quill from "quill/core";
import { Delta } from "quill/core";
import Cursor from "quill/blots/cursor";
import { bubbleFormats } from "quill/blots/block";

type Blot = Parameters<typeof bubbleFormats>[0] & {
  offset: (root: unknown) => number;
  value: () => string;
};
interface SelectionInfo {
  oldRange: { index: number; length: number };
  newRange: { index: number; length: number };
}
interface EditorInternals {
  delta: Delta;
  scroll: { find: (node: Node) => Blot | null };
  update: (change: Delta | null, mutations?: MutationRecord[], selectionInfo?: SelectionInfo) => Delta;
}

const SURROGATE = /[\uD800-\uDFFF]/;

export function installTypingFastPath(quill: Quill): void {
  const editor = (quill as unknown as { editor: EditorInternals }).editor;
  const full = editor.update.bind(editor);
  editor.update = (change, mutations = [], selectionInfo) => {
    const only = mutations.length === 1 ? mutations[0] : undefined;
    if (change || !only || only.type !== "characterData") return full(change, mutations, selectionInfo);
    const node = only.target as Text;
    const oldValue = (only.oldValue ?? "").replace(Cursor.CONTENTS, "");
    if (SURROGATE.test(node.data) || SURROGATE.test(oldValue)) return full(change, mutations, selectionInfo);
    const blot = editor.scroll.find(node);
    if (!blot) return full(change, mutations, selectionInfo);
    const formats = bubbleFormats(blot);
    const index = blot.offset(quill.scroll);
    const relative = selectionInfo && {
      oldRange: { index: selectionInfo.oldRange.index - index, length: selectionInfo.oldRange.length },
      newRange: { index: selectionInfo.newRange.index - index, length: selectionInfo.newRange.length },
    };
    const textChange = new Delta().insert(oldValue).diff(new Delta().insert(blot.value()), relative as never);
    const made = new Delta().retain(index).concat(textChange).reduce((delta, op) => (op.insert ? delta.insert(op.insert, formats) : delta.push(op)), new Delta());
    editor.delta = editor.delta.compose(made);
    return made;
  };
}
