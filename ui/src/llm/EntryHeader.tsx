import { useState } from "react";
import { Link, useNavigate } from "react-router-dom";
import { asText, asTextList, dotDate } from "../api/values";
import { invoke, type PageHeaderRecord, type GroupRecord } from "../api/commands";
import { useCommandResult } from "../api/useCommandResult";
import { Button, Pill, errorText } from "../kit";
import { TypePills } from "../shell/TypePills";
import { editAddress } from "../shell/addresses";

type ExportState = { kind: "busy" } | { kind: "done" | "failed"; text: string } | null;

// The top of the page view: the way back, the actions, and what the page is.
export function EntryHeader({ page, types, group, onDelete }: { page: PageHeaderRecord; types: string[]; group: GroupRecord | null; onDelete: () => void }) {
  const navigate = useNavigate();
  const [exporting, setExporting] = useState<ExportState>(null);
  const source = useCommandResult("content.sanitizeUrl", { url: asText(page.sourceUrl) }, null);
  const tags = asTextList(page.tags);
  // A native save dialog picks the file; cancelling it leaves no status behind.
  const exportPage = async () => {
    setExporting({ kind: "busy" });
    try {
      const path = await invoke("media.exportPageMarkdown", { pageId: asText(page.id) });
      setExporting(path ? { kind: "done", text: "已导出:" + path } : null);
    } catch (e) {
      setExporting({ kind: "failed", text: errorText(e) || "导出失败" });
    }
  };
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
          <Button small busy={exporting?.kind === "busy"} onClick={() => void exportPage()}>
            导出
          </Button>
          <Button small variant="danger" onClick={onDelete}>
            删除
          </Button>
        </span>
      </div>
      {exporting && exporting.kind !== "busy" && (
        <p className={`entry-export-status ${exporting.kind}`} role="status">
          {exporting.text}
        </p>
      )}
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
