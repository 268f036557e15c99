import { useEffect, useId, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";

export interface DialogProps {
  title: ReactNode;
  // Called on Escape and on a click on the dimmed backdrop, unless `dismissible` is false
  // (a dialog that is busy cannot be closed).
  onClose: () => void;
  dismissible?: boolean;
  wide?: boolean;
  children?: ReactNode;
  footer?: ReactNode;
  // The element focused first; defaults to the first focusable one.
  initialFocus?: React.RefObject<HTMLElement>;
}

const FOCUSABLE = 'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"]), [contenteditable="true"]';

// A modal dialog: focus moves in and stays inside (Tab cycles), and returns to where it
// was when the dialog closes.
export function Dialog({ title, onClose, dismissible = true, wide, children, footer, initialFocus }: DialogProps) {
  const titleId = useId();
  const panel = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const dismissibleRef = useRef(dismissible);
  dismissibleRef.current = dismissible;

  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    const first = initialFocus?.current ?? panel.current?.querySelector<HTMLElement>(FOCUSABLE) ?? panel.current;
    first?.focus();
    return () => previous?.focus?.();
    // Focus moves once, when the dialog opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key === "Escape" && dismissibleRef.current) {
      e.stopPropagation();
      closeRef.current();
      return;
    }
    if (e.key !== "Tab" || !panel.current) return;
    const items = Array.from(panel.current.querySelectorAll<HTMLElement>(FOCUSABLE));
    if (items.length === 0) return;
    const first = items[0]!;
    const last = items[items.length - 1]!;
    if (e.shiftKey && document.activeElement === first) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && document.activeElement === last) {
      e.preventDefault();
      first.focus();
    }
  };

  return createPortal(
    <div
      className="k-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget && dismissibleRef.current) closeRef.current();
      }}
      onKeyDown={onKeyDown}
    >
      <div className={wide ? "k-dialog wide" : "k-dialog"} role="dialog" aria-modal="true" aria-labelledby={titleId} ref={panel} tabIndex={-1}>
        <header>
          <h2 id={titleId}>{title}</h2>
        </header>
        {children}
        {footer && <footer>{footer}</footer>}
      </div>
    </div>,
    document.body,
  );
}
