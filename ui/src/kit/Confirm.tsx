import { useCallback, useRef, useState, type ReactNode } from "react";
import { invoke } from "../api/commands";
import { transport } from "../api/transport";
import { ConfirmDialog } from "./ConfirmDialog";

export interface ConfirmRequest {
  message: string;
  // The confirming button's label in the in-page dialog ("确定" by default).
  confirmLabel?: string;
  danger?: boolean;
}

// A yes/no question before something that cannot be undone. Inside the desktop window it
// is the host's native message box; in a browser, where there is none, an in-page dialog
// with the same text. Render `confirmDialog` somewhere in the screen.
export function useConfirm(): { confirm: (request: ConfirmRequest) => Promise<boolean>; confirmDialog: ReactNode } {
  const [pending, setPending] = useState<ConfirmRequest | null>(null);
  const resolver = useRef<((ok: boolean) => void) | null>(null);

  const confirm = useCallback(async (request: ConfirmRequest) => {
    if (transport().kind === "desktop") {
      try {
        const pressed = await invoke("host.message", { message: request.message, kind: "warning", buttons: "OkCancel" });
        return pressed === "OK";
      } catch {
        // No native dialog after all: ask in the page.
      }
    }
    resolver.current?.(false);
    return new Promise<boolean>((resolve) => {
      resolver.current = resolve;
      setPending(request);
    });
  }, []);

  const answer = (ok: boolean) => {
    resolver.current?.(ok);
    resolver.current = null;
    setPending(null);
  };

  const confirmDialog = pending ? (
    <ConfirmDialog
      title="请确认"
      confirmLabel={pending.confirmLabel ?? "确定"}
      variant={pending.danger ? "danger" : "primary"}
      onConfirm={() => answer(true)}
      onCancel={() => answer(false)}
    >
      <p className="k-confirm-text">{pending.message}</p>
    </ConfirmDialog>
  ) : null;

  return { confirm, confirmDialog };
}
