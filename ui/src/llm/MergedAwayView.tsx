import { useState } from "react";
import { Link, useNavigate } from "react-router-dom";
import { invoke, type PageHeaderRecord } from "../api/commands";
import { asNumber, asObjectList, asText, dotDate } from "../api/values";
import { Badge, Button } from "../kit";
import { PageReader } from "../content/PageReader";
import { entryAddress } from "../shell/addresses";

// A page that was merged into another: shown read-only, with the way to the page it
// went into and the way back out of the merge.
export function MergedAwayView({ page, bodyHtml }: { page: PageHeaderRecord; bodyHtml: string }) {
  const navigate = useNavigate();
  const [busy, setBusy] = useState(false);
  const into = asObjectList(page.mergedInto)[0];
  const version = asNumber(page.version, 1);
  const split = async () => {
    if (!into) return;
    setBusy(true);
    try {
      const result = await invoke("store.splitPageFromMerge", { relationId: asText(into.relationId) });
      const slug = asText((result.source as Record<string, unknown> | null)?.slug);
      navigate(slug ? entryAddress(slug) : "/");
    } catch {
      navigate("/");
    }
  };
  return (
    <article className="entry merged-away" data-screen="/entry/:slug">
      <div className="entry-actions">
        <Link to="/" className="entry-back">
          ← 返回
        </Link>
        <Badge>只读 · 已合并</Badge>
      </div>
      {into && (
        <div className="merged-box">
          <span className="merged-box-label">已合并至</span>
          <span className="merged-box-title">{asText(into.sourceTitle) || asText(into.sourceSlug)}</span>
          <Button small variant="primary" onClick={() => navigate(entryAddress(asText(into.sourceSlug)))}>
            打开主页 →
          </Button>
          <span className="merged-box-date">合并于 {asText(into.mergedAt).slice(0, 10)}</span>
        </div>
      )}
      <header className="entry-header">
        <p className="entry-meta">№ {String(version).padStart(4, "0")}</p>
        <h1 className="entry-title">{asText(page.title) || "未命名"}</h1>
        <p className="entry-meta">
          <span>归档于 {dotDate(page.updatedAt)}</span>
          <span>v{version}</span>
        </p>
      </header>
      <PageReader html={bodyHtml} />
      {into && (
        <div className="entry-footer">
          <Button busy={busy} onClick={split}>
            拆分(把这页从合并中还原)
          </Button>
        </div>
      )}
    </article>
  );
}
