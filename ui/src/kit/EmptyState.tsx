import type { ReactNode } from "react";

// What a screen or list shows when it has nothing: a title, a hint what to do, an action.
export function EmptyState({ title, children, action }: { title: ReactNode; children?: ReactNode; action?: ReactNode }) {
  return (
    <div className="k-empty" role="status">
      <p className="k-empty-title">{title}</p>
      {children && <p className="k-empty-text">{children}</p>}
      {action && <div className="k-empty-action">{action}</div>}
    </div>
  );
}
