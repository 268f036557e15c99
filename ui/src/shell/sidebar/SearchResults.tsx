import type { LibrarySearch, PageHit, SearchResult } from "../../api/commands";
import { EmptyState } from "../../kit";
import { Highlight } from "../Highlight";

interface Props {
  result: LibrarySearch;
  // The text as typed, for the empty state.
  typed: string;
  onOpen: (hit: PageHit | SearchResult) => void;
}

// A pasted page of text would fill the sidebar; the empty state names its start.
const NAMED_LENGTH = 40;
function shortened(text: string): string {
  const chars = Array.from(text);
  return chars.length > NAMED_LENGTH ? chars.slice(0, NAMED_LENGTH).join("") + "…" : text;
}

// The search sections that replace the tree while the search box holds text. Rows here
// are not draggable. Up and Down move between them.
export function SearchResults({ result, typed, onOpen }: Props) {
  const { groups, titleHits, tagHits, bodyHits } = result;
  if (groups.length + titleHits.length + tagHits.length + bodyHits.length === 0) {
    return <EmptyState title="没有匹配的档案">{`标题、标签和正文里都没找到「${shortened(typed)}」`}</EmptyState>;
  }
  const onKeyDown = (e: React.KeyboardEvent<HTMLElement>) => {
    if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
    const all = Array.from(e.currentTarget.querySelectorAll<HTMLElement>(".search-hit"));
    const at = all.indexOf(document.activeElement as HTMLElement);
    const next = all[Math.max(0, Math.min(all.length - 1, at + (e.key === "ArrowDown" ? 1 : -1)))];
    next?.focus();
    e.preventDefault();
  };
  const more = (shown: number, total: number) =>
    total > shown ? <li className="search-more muted small">仅显示前 {shown} 个，共 {total} 个</li> : null;
  return (
    <div className="search-results" onKeyDown={onKeyDown}>
      {groups.length > 0 && (
        <section aria-label="分组">
          <h3 className="search-section">
            分组 <span className="tree-count">({groups.length})</span>
          </h3>
          <div className="search-groups">
            {groups.map((g) => (
              <span key={g.id} className="k-badge">
                {"📁 " + g.name}
              </span>
            ))}
          </div>
        </section>
      )}
      {titleHits.length > 0 && (
        <section aria-label="标题">
          <h3 className="search-section">
            标题 <span className="tree-count">({result.titleCount})</span>
          </h3>
          <ul className="search-list">
            {titleHits.map((hit) => (
              <li key={hit.pageId}>
                <button type="button" className="search-hit" title={hit.title} onClick={() => onOpen(hit)}>
                  {hit.title || "未命名"}
                </button>
              </li>
            ))}
            {more(titleHits.length, result.titleCount)}
          </ul>
        </section>
      )}
      {tagHits.length > 0 && (
        <section aria-label="标签">
          <h3 className="search-section">
            标签 <span className="tree-count">({result.tagCount})</span>
          </h3>
          <ul className="search-list">
            {tagHits.map((hit) => (
              <li key={hit.pageId}>
                <button type="button" className="search-hit" title={hit.title} onClick={() => onOpen(hit)}>
                  {hit.title || "未命名"}
                </button>
              </li>
            ))}
            {more(tagHits.length, result.tagCount)}
          </ul>
        </section>
      )}
      {bodyHits.length > 0 && (
        <section aria-label="正文">
          <h3 className="search-section">
            正文 <span className="tree-count">({bodyHits.length})</span>
          </h3>
          <ul className="search-list">
            {bodyHits.map((hit) => (
              <li key={hit.pageId}>
                <button type="button" className="search-hit body" title={hit.title} onClick={() => onOpen(hit)}>
                  <span className="search-hit-title">{hit.title || "未命名"}</span>
                  {hit.snippet && (
                    <span className="search-snippet">
                      <Highlight text={hit.snippet} ranges={hit.snippetRanges} />
                    </span>
                  )}
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}
