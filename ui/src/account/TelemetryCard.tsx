import { useEffect, useState } from "react";
import { invoke, type ResultOf } from "../api/commands";
import { Button, Card } from "../kit";

type Catalog = ResultOf<"account.telemetryCatalog">;

// "匿名使用统计": the switch (takes effect with the next event) and the full list of what
// may be sent.
export function TelemetryCard({ enabled, onChange }: { enabled: boolean; onChange: (enabled: boolean) => void }) {
  const [catalog, setCatalog] = useState<Catalog>([]);
  const [open, setOpen] = useState(false);
  useEffect(() => {
    void invoke("account.telemetryCatalog").then(setCatalog);
  }, []);
  const flip = async () => {
    const next = !enabled;
    onChange(next);
    await invoke("shell.updateTelemetryEnabled", { enabled: next });
  };
  return (
    <Card title="匿名使用统计">
      <p>
        帮助我们了解哪些功能真的有用。只上报事件名和数量(比如「导出了 N 篇档案」),<strong>从不上报任何内容</strong>——标题、正文、搜索词都留在本机。
      </p>
      <div className="card-row">
        <Button onClick={flip} aria-pressed={enabled}>
          {enabled ? "已开启,点击关闭" : "已关闭,点击开启"}
        </Button>
        <span className="muted small">{enabled ? "开启中(默认)" : "已关闭,立即生效"}</span>
      </div>
      <Button variant="ghost" small aria-expanded={open} aria-controls="telemetry-catalog" onClick={() => setOpen(!open)}>
        {open ? "收起" : `我们具体收集这些(共 ${catalog.length} 项)`}
      </Button>
      {open && (
        <div id="telemetry-catalog" className="telemetry-list">
          <p className="muted small">
            每一项只含「事件名」和下面列出的字段,全部是数量或选项,不含任何 档案标题、正文、标签、搜索词。关掉开关后这些就完全不再上报。
          </p>
          <ul>
            {catalog.map((e) => (
              <li key={e.name}>
                <code>{e.name}</code>
                <span>{e.label}</span>
                <span className="muted small">{e.props}</span>
              </li>
            ))}
          </ul>
        </div>
      )}
    </Card>
  );
}
