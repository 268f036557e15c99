// Where a "[[" page link is being typed: looking at the text just before the cursor.
import type Quill from "quill/core";

export interface LinkTrigger {
  index: number; // position of the "[["
  query: string; // what was typed after it
}

const LOOK_BACK = 62;
const MAX_QUERY = 60;

// The trigger before `cursor`, or null: the text after the last "[[" within the 62
// characters before the cursor, when it holds no "]", no line break and at most 60
// characters.
export function findLinkTrigger(quill: Quill, cursor: number): LinkTrigger | null {
  const start = Math.max(0, cursor - LOOK_BACK);
  // Embeds count as one position; they stand in the text as a character that is no
  // bracket, so positions in the text are positions in the document.
  const before = quill
    .getContents(start, cursor - start)
    .ops.map((op) => (typeof op.insert === "string" ? op.insert : "\uFFFC"))
    .join("");
  const at = before.lastIndexOf("[[");
  if (at < 0) return null;
  const query = before.slice(at + 2);
  if (query.includes("]") || query.includes("\n") || Array.from(query).length > MAX_QUERY) return null;
  return { index: start + at, query };
}
