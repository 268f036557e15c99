import { useId, type ReactNode } from "react";

// A titled section of a screen (the cards of the settings screen).
export function Card({ title, children, className }: { title?: ReactNode; children?: ReactNode; className?: string }) {
  const id = useId();
  return (
    <section className={className ? `k-card ${className}` : "k-card"} aria-labelledby={title ? id : undefined}>
      {title && <h2 id={id}>{title}</h2>}
      {children}
    </section>
  );
}

export function PageHeader({ title, subtitle, actions }: { title: ReactNode; subtitle?: ReactNode; actions?: ReactNode }) {
  return (
    <header className="k-page-header">
      <h1>{title}</h1>
      {subtitle && <p>{subtitle}</p>}
      {actions}
    </header>
  );
}

export function Badge({ children }: { children: ReactNode }) {
  return <span className="k-badge">{children}</span>;
}
