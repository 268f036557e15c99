import type { ReactNode } from "react";
import { Button, type ButtonVariant } from "./Button";
import { Dialog } from "./Dialog";

export interface ConfirmDialogProps {
  title: ReactNode;
  children?: ReactNode;
  confirmLabel: string;
  // The confirm button's label while `busy` ("处理中…").
  busyLabel?: string;
  cancelLabel?: string;
  busy?: boolean;
  variant?: ButtonVariant;
  error?: string | null;
  onConfirm: () => void;
  onCancel: () => void;
}

// A question with a confirm and a cancel button, for confirmations with a layout of their
// own or a running state (useConfirm asks the plain yes/no questions); cannot be
// dismissed while busy.
export function ConfirmDialog({ title, children, confirmLabel, busyLabel, cancelLabel = "取消", busy, variant = "primary", error, onConfirm, onCancel }: ConfirmDialogProps) {
  return (
    <Dialog
      title={title}
      onClose={onCancel}
      dismissible={!busy}
      footer={
        <>
          <Button onClick={onCancel} disabled={busy}>
            {cancelLabel}
          </Button>
          <Button variant={variant} onClick={onConfirm} busy={busy}>
            {busy && busyLabel ? busyLabel : confirmLabel}
          </Button>
        </>
      }
    >
      {children}
      {error && (
        <div className="k-message error" role="alert">
          {error}
        </div>
      )}
    </Dialog>
  );
}
