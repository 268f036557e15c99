import type { ReactNode } from "react";
import { useServiceLinks } from "./useServiceLinks";

// The frame of the sign-in and registration screens: the product's line on one side,
// the form on the other, the legal pages below.
export function AuthLayout({ screen, pitch, title, subtitle, children }: {
  screen: string;
  pitch: string;
  title: string;
  subtitle: string;
  children: ReactNode;
}) {
  const links = useServiceLinks();
  return (
    <div className="auth-page" data-screen={screen}>
      <aside className="auth-pitch">
        <div className="brand big">Tessaron</div>
        <p>{pitch}</p>
      </aside>
      <main className="auth-main">
        <div className="auth-card">
          <header>
            <h1>{title}</h1>
            <p className="muted">{subtitle}</p>
          </header>
          {children}
        </div>
        <nav className="auth-legal" aria-label="服务条款与隐私政策">
          <LegalLink href={links?.termsUrl}>服务条款</LegalLink>
          <span aria-hidden="true">·</span>
          <LegalLink href={links?.privacyUrl}>隐私政策</LegalLink>
        </nav>
      </main>
    </div>
  );
}

export function LegalLink({ href, children }: { href?: string; children: ReactNode }) {
  return (
    <a href={href || undefined} target="_blank" rel="noreferrer">
      {children}
    </a>
  );
}
