import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Button } from "./Button";

export type NoticeKind = "info" | "success" | "warning" | "error";
export interface Notice {
  kind: NoticeKind;
  title: string;
  description?: string;
}
interface ShownNotice extends Notice {
  id: number;
}

// Notices other than errors disappear after this; errors stay until closed.
export const NOTICE_LIFETIME_MS = 4000;

interface NoticeApi {
  notify: (notice: Notice) => void;
}
const NoticeContext = createContext<NoticeApi | null>(null);

export function useNotices(): NoticeApi {
  const api = useContext(NoticeContext);
  if (!api) throw new Error("useNotices outside NoticeProvider");
  return api;
}

export function NoticeProvider({ children }: { children: ReactNode }) {
  const [notices, setNotices] = useState<ShownNotice[]>([]);
  const next = useRef(1);
  const close = useCallback((id: number) => setNotices((all) => all.filter((n) => n.id !== id)), []);
  const notify = useCallback((notice: Notice) => {
    const id = next.current++;
    setNotices((all) => [...all, { ...notice, id }]);
  }, []);
  const api = useMemo(() => ({ notify }), [notify]);
  return (
    <NoticeContext.Provider value={api}>
      {children}
      <div className="k-notices" aria-live="polite">
        {notices.map((n) => (
          <NoticeItem key={n.id} notice={n} onClose={() => close(n.id)} />
        ))}
      </div>
    </NoticeContext.Provider>
  );
}

function NoticeItem({ notice, onClose }: { notice: ShownNotice; onClose: () => void }) {
  useEffect(() => {
    if (notice.kind === "error") return undefined;
    const timer = window.setTimeout(onClose, NOTICE_LIFETIME_MS);
    return () => window.clearTimeout(timer);
  }, [notice.kind, onClose]);
  return (
    <div className={`k-notice ${notice.kind}`} role={notice.kind === "error" ? "alert" : "status"}>
      <div className="k-notice-body">
        <div className="k-notice-title">{notice.title}</div>
        {notice.description && <div className="k-notice-description">{notice.description}</div>}
      </div>
      <Button variant="ghost" small aria-label="关闭通知" onClick={onClose}>
        ×
      </Button>
    </div>
  );
}
