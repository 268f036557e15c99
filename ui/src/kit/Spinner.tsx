export function Spinner({ large, label }: { large?: boolean; label?: string }) {
  return (
    <span className={large ? "k-spinner large" : "k-spinner"} role={label ? "status" : undefined} aria-label={label} aria-hidden={label ? undefined : true} />
  );
}

// A full-window waiting state with a line of text ("验证登录…").
export function BusyScreen({ text }: { text: string }) {
  return (
    <div className="k-busy-screen" role="status" aria-live="polite" aria-busy="true">
      <Spinner large />
      <span>{text}</span>
    </div>
  );
}
