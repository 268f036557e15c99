// What may enter the editor from the clipboard. HTML goes through the core's converter
// (content.htmlToDelta, the system's sanitiser); a document copied inside the editor
// travels as its own operations under DOCUMENT_MIME — which any page can also write, so
// both are reduced to the formats a page body has before they are inserted.
import type Quill from "quill/core";
import { Delta } from "quill/core";
import { invoke } from "../../api/commands";

export const DOCUMENT_MIME = "application/x-tessaron-delta";

type Attributes = Record<string, unknown>;
export interface Op {
  insert: string | Record<string, unknown>;
  attributes?: Attributes;
}

const TRUE_FORMATS = ["blockquote", "code-block", "bold", "italic", "underline", "strike", "code"];
const TEXT_FORMATS = ["link", "width", "height"];
const EMBED_KINDS = ["image", "video", "pdf", "localVideo"];

function filterAttributes(attrs: unknown): Attributes | undefined {
  if (typeof attrs !== "object" || attrs === null || Array.isArray(attrs)) return undefined;
  const a = attrs as Attributes;
  const out: Attributes = {};
  if (a.header === 1 || a.header === 2 || a.header === 3) out.header = a.header;
  if (a.list === "ordered" || a.list === "bullet") out.list = a.list;
  for (const f of TRUE_FORMATS) if (a[f] === true) out[f] = true;
  for (const f of TEXT_FORMATS) if (typeof a[f] === "string" && a[f]) out[f] = a[f];
  return Object.keys(out).length > 0 ? out : undefined;
}

function filterInsert(insert: unknown): Op["insert"] | null {
  if (typeof insert === "string") return insert;
  if (typeof insert !== "object" || insert === null || Array.isArray(insert)) return null;
  const keys = Object.keys(insert);
  if (keys.length !== 1) return null;
  const kind = keys[0]!;
  const value = (insert as Record<string, unknown>)[kind];
  if (!EMBED_KINDS.includes(kind)) return null;
  if (kind === "image" || kind === "video") return typeof value === "string" && value ? { [kind]: value } : null;
  if (typeof value !== "object" || value === null || typeof (value as Record<string, unknown>).path !== "string") return null;
  return { [kind]: value };
}

// The operations reduced to the page body's formats; anything else is dropped, and an
// operation left without attributes carries none.
export function filterPastedOps(ops: unknown): Op[] {
  if (!Array.isArray(ops)) return [];
  const out: Op[] = [];
  for (const op of ops) {
    if (typeof op !== "object" || op === null) continue;
    const insert = filterInsert((op as Record<string, unknown>).insert);
    if (insert === null || insert === "") continue;
    const attributes = filterAttributes((op as Record<string, unknown>).attributes);
    out.push(attributes ? { insert, attributes } : { insert });
  }
  return out;
}

// A pasted document ends in the newline that closes its last line; pasted into the middle
// of a line, that newline would split the line for nothing.
function withoutFinalPlainNewline(ops: Op[]): Op[] {
  const last = ops[ops.length - 1];
  if (!last || typeof last.insert !== "string" || !last.insert.endsWith("\n") || last.attributes) return ops;
  const text = last.insert.slice(0, -1);
  return text ? [...ops.slice(0, -1), { insert: text }] : ops.slice(0, -1);
}

export interface PasteHandlers {
  // A clipboard that holds only files (an image copied from elsewhere).
  onFiles: (files: File[]) => void;
  onError: (message: string) => void;
}

// Takes over paste and copy in the editor: installed in the capture phase on an element
// around the editor, so Quill's own handlers find the events already handled (paste) or
// add to them (copy).
export function installClipboardFilter(quill: Quill, around: HTMLElement, handlers: PasteHandlers): () => void {
  const insert = (index: number, length: number, ops: Op[]) => {
    const change = new Delta().retain(index).delete(length).concat(new Delta(ops));
    quill.updateContents(change, "user");
    const inserted = new Delta(ops).length();
    quill.setSelection(index + inserted, 0, "silent");
    quill.scrollSelectionIntoView();
  };

  const onPaste = (e: ClipboardEvent) => {
    if (!quill.root.contains(e.target as Node) || !quill.isEnabled()) return;
    e.preventDefault();
    const range = quill.getSelection(true);
    const data = e.clipboardData;
    if (!range || !data) return;
    const own = data.getData(DOCUMENT_MIME);
    const html = data.getData("text/html");
    const text = data.getData("text/plain");
    const files = Array.from(data.files ?? []);
    if (own) {
      try {
        insert(range.index, range.length, filterPastedOps(JSON.parse(own)));
        return;
      } catch {
        // Not our document after all: fall through to the other forms.
      }
    }
    if (html) {
      invoke("content.htmlToDelta", { html }).then(
        (doc) => insert(range.index, range.length, withoutFinalPlainNewline(filterPastedOps(doc.ops))),
        (err: unknown) => handlers.onError(err instanceof Error ? err.message : String(err)),
      );
      return;
    }
    if (text) {
      insert(range.index, range.length, [{ insert: text.replace(/\r\n?/g, "\n") }]);
      return;
    }
    if (files.length > 0) handlers.onFiles(files);
  };

  const onCopy = (e: ClipboardEvent) => {
    if (!quill.root.contains(e.target as Node)) return;
    const range = quill.getSelection();
    if (!range || range.length === 0 || !e.clipboardData) return;
    e.clipboardData.setData(DOCUMENT_MIME, JSON.stringify(quill.getContents(range.index, range.length).ops));
  };

  // Nothing is dropped into the page from outside (files, markup of other pages).
  const onDrop = (e: DragEvent) => {
    if (quill.root.contains(e.target as Node)) e.preventDefault();
  };

  around.addEventListener("paste", onPaste, true);
  around.addEventListener("copy", onCopy, true);
  around.addEventListener("cut", onCopy, true);
  around.addEventListener("drop", onDrop, true);
  return () => {
    around.removeEventListener("paste", onPaste, true);
    around.removeEventListener("copy", onCopy, true);
    around.removeEventListener("cut", onCopy, true);
    around.removeEventListener("drop", onDrop, true);
  };
}
