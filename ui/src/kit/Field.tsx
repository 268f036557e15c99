import { useId, useState, type InputHTMLAttributes, type ReactNode, type TextareaHTMLAttributes } from "react";
import { Button } from "./Button";

interface FieldFrameProps {
  label: ReactNode;
  optionalNote?: string;
  hint?: ReactNode;
  error?: string | null;
}

export interface TextFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "onChange">, FieldFrameProps {
  value: string;
  onChange: (value: string) => void;
}

function Frame({ id, label, optionalNote, hint, error, children }: FieldFrameProps & { id: string; children: ReactNode }) {
  return (
    <div className="k-field">
      <label htmlFor={id}>
        {label}
        {optionalNote && <span className="k-optional">{optionalNote}</span>}
      </label>
      {children}
      {hint && (
        <span className="k-hint" id={`${id}-hint`}>
          {hint}
        </span>
      )}
      {error && (
        <span className="k-error-text" id={`${id}-error`} role="alert">
          {error}
        </span>
      )}
    </div>
  );
}

function describedBy(id: string, hint: unknown, error: unknown): string | undefined {
  const ids = [hint ? `${id}-hint` : "", error ? `${id}-error` : ""].filter(Boolean);
  return ids.length ? ids.join(" ") : undefined;
}

// The attributes every text control of a field shares: its id, value, change handler and
// the links to the hint and the error.
function controlProps<E extends HTMLInputElement | HTMLTextAreaElement>(
  id: string,
  value: string,
  onChange: (value: string) => void,
  hint: unknown,
  error: unknown,
) {
  return {
    id,
    value,
    onChange: (e: React.ChangeEvent<E>) => onChange(e.target.value),
    "aria-invalid": error ? true : undefined,
    "aria-describedby": describedBy(id, hint, error),
  };
}

export function TextField({ label, optionalNote, hint, error, value, onChange, id: givenId, ...rest }: TextFieldProps) {
  const autoId = useId();
  const id = givenId ?? autoId;
  return (
    <Frame id={id} label={label} optionalNote={optionalNote} hint={hint} error={error}>
      <input className="k-input" {...controlProps<HTMLInputElement>(id, value, onChange, hint, error)} {...rest} />
    </Frame>
  );
}

// A masked field with a button that shows or hides what was typed.
export function PasswordField({ label, optionalNote, hint, error, value, onChange, id: givenId, ...rest }: TextFieldProps) {
  const autoId = useId();
  const id = givenId ?? autoId;
  const [shown, setShown] = useState(false);
  return (
    <Frame id={id} label={label} optionalNote={optionalNote} hint={hint} error={error}>
      <div className="k-password">
        <input
          className="k-input"
          type={shown ? "text" : "password"}
          {...controlProps<HTMLInputElement>(id, value, onChange, hint, error)}
          {...rest}
        />
        <Button variant="ghost" className="k-eye" aria-label={shown ? "隐藏密码" : "显示密码"} aria-pressed={shown} onClick={() => setShown(!shown)}>
          <EyeIcon crossed={shown} />
        </Button>
      </div>
    </Frame>
  );
}

// Drawn rather than an emoji: emoji glyphs are missing from many systems' fonts.
function EyeIcon({ crossed }: { crossed: boolean }) {
  return (
    <svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" aria-hidden="true">
      <path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z" />
      <circle cx="12" cy="12" r="3" />
      {crossed && <path d="M4 4l16 16" />}
    </svg>
  );
}

export interface TextAreaFieldProps extends Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, "onChange">, FieldFrameProps {
  value: string;
  onChange: (value: string) => void;
}

export function TextAreaField({ label, optionalNote, hint, error, value, onChange, id: givenId, ...rest }: TextAreaFieldProps) {
  const autoId = useId();
  const id = givenId ?? autoId;
  return (
    <Frame id={id} label={label} optionalNote={optionalNote} hint={hint} error={error}>
      <textarea className="k-textarea" {...controlProps<HTMLTextAreaElement>(id, value, onChange, hint, error)} {...rest} />
    </Frame>
  );
}

export function Checkbox({ checked, onChange, children, ...rest }: { checked: boolean; onChange: (checked: boolean) => void; children: ReactNode } & Omit<InputHTMLAttributes<HTMLInputElement>, "onChange" | "type" | "checked">) {
  return (
    <label className="k-check">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} {...rest} />
      <span>{children}</span>
    </label>
  );
}

// An inline message above or below a form ("请填写邮箱和密码").
export function FormMessage({ kind = "error", children }: { kind?: "error" | "warning" | "info" | "success"; children: ReactNode }) {
  return (
    <div className={`k-message ${kind}`} role={kind === "error" ? "alert" : "status"}>
      {children}
    </div>
  );
}
