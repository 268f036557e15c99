import { useId } from "react";
import type { Delta } from "../api/commands";

// The material field of the new-page dialog. A plain text area until the rich-text editor
// arrives; it speaks documents (Delta) so that the editor can take its place unchanged.
export interface MaterialEditorProps {
  label: string;
  optionalNote?: string;
  placeholder: string;
  value: Delta;
  onChange: (doc: Delta) => void;
  disabled?: boolean;
}

export function documentText(doc: Delta): string {
  let text = "";
  for (const op of doc.ops) {
    const insert = (op as { insert?: unknown }).insert;
    if (typeof insert === "string") text += insert;
  }
  return text.endsWith("\n") ? text.slice(0, -1) : text;
}

export function documentFromText(text: string): Delta {
  return { ops: [{ insert: text + "\n" }] };
}

export const EMPTY_DOCUMENT: Delta = documentFromText("");

export function MaterialEditor({ label, optionalNote, placeholder, value, onChange, disabled }: MaterialEditorProps) {
  const id = useId();
  return (
    <div className="k-field">
      <label htmlFor={id}>
        {label}
        {optionalNote && <span className="k-optional">{optionalNote}</span>}
      </label>
      <textarea
        id={id}
        className="k-textarea material-editor"
        placeholder={placeholder}
        value={documentText(value)}
        disabled={disabled}
        onChange={(e) => onChange(documentFromText(e.target.value))}
      />
    </div>
  );
}
