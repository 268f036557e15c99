// A screen that is not built yet; it names itself so navigation can be checked.
export function Placeholder({ title, address }: { title: string; address: string }) {
  return (
    <section className="placeholder" data-screen={address}>
      <h1>{title}</h1>
      <p className="muted">此页面尚在建设中（{address}）</p>
    </section>
  );
}
