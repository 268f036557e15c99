import { Link, useNavigate, useOutletContext } from "react-router-dom";
import { asText, asTextList, dotDate } from "../api/values";
import type { PageHeaderRecord, GroupRecord } from "../api/commands";
import { useCommandResult } from "../api/useCommandResult";
import { Button, Pill } from "../kit";
import { TypePills } from "../shell/TypePills";
import type { ActionEnv } from "../shell/actions";
import { editAddress } from "../shell/addresses";

// The top of the page view: the way back, the actions, and what the page is.
export function EntryHeader({ page, types, group, onDelete }: { page: PageHeaderRecord; types: string[]; group: GroupRecord | null; onDelete: () => void }) {
  const navigate = useNavigate();
  const env = useOutletContext<ActionEnv | undefined>();
  const source = useCommandResult("content.sanitizeUrl", { url: asText(page.sourceUrl) }, null);
  const tags = asTextList(page.tags);
  return (
    <header className="entry-header">
      <div className="entry-actions">
        <Link to="/" className="entry-back">
          ← 返回
        </Link>
        <span className="entry-action-buttons">
          <Button small onClick={() => navigate(editAddress(asText(page.id)))}>
            编辑
          </Button>
          {/* The Markdown export of a page is not part of the application yet. */}
          <Button small onClick={() => env?.comingSoon("导出")}>
            导出
          </Button>
          <Button small variant="danger" onClick={onDelete}>
            删除
          </Button>
        </span>
      </div>
      <div className="entry-pills">
        {group && <Pill tone="group">{asText(group.name, "分组")}</Pill>}
        <TypePills types={types} />
      </div>
      <h1 className="entry-title">{asText(page.title) || "未命名"}</h1>
      <p className="entry-meta">
        <span>创建于 {dotDate(page.createdAt)}</span>
        <span>更新于 {dotDate(page.updatedAt)}</span>
        {asText(page.sourceUrl) && source && (
          <a href={source} target="_blank" rel="noopener noreferrer">
            来源
          </a>
        )}
      </p>
      {tags.length > 0 && (
        <p className="entry-tags">
          {tags.map((t) => (
            <span key={t}>#{t}</span>
          ))}
        </p>
      )}
    </header>
  );
}
