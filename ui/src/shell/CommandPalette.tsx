import { useEffect, useId, useMemo, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { invoke, type PaletteItem } from "../api/commands";
import { actionById, paletteActions, type ActionEnv, type PaletteMode } from "./actions";
import { entryAddress, type SearchHitState } from "./addresses";
import { Highlight } from "./Highlight";
import { useLatest } from "./useLatest";
import { track } from "./usage";

interface Props {
  mode: PaletteMode;
  env: ActionEnv;
  onClose: () => void;
  // Opens a page: the palette hands over the address and what to bring into sight.
  onOpenPage: (address: string, state: SearchHitState) => void;
}

// Quick-open of actions and pages. The list comes from the core (ranking and the page
// hits of the search index) for every change of the query; only the answer to the
// latest query is shown.
export function CommandPalette({ mode, env, onClose, onOpenPage }: Props) {
  const listId = useId();
  const input = useRef<HTMLInputElement>(null);
  const [query, setQuery] = useState("");
  const [items, setItems] = useState<PaletteItem[]>([]);
  const [selected, setSelected] = useState(0);
  const latest = useLatest();
  const actions = useMemo(
    () => paletteActions().map((a) => ({ id: a.id, title: a.palette!.title, keywords: [...a.palette!.keywords] })),
    [],
  );

  useEffect(() => {
    track("palette.open", { mode });
    input.current?.focus();
  }, [mode]);

  useEffect(() => {
    const ticket = latest.next();
    invoke("shell.paletteItems", { query, mode, actions })
      .then((list) => {
        if (!latest.isCurrent(ticket)) return;
        setItems(list);
        setSelected(0);
      })
      .catch(() => {
        if (latest.isCurrent(ticket)) setItems([]);
      });
  }, [query, mode, actions, latest]);

  useEffect(() => {
    setSelected((s) => Math.min(s, Math.max(0, items.length - 1)));
  }, [items.length]);

  useEffect(() => {
    document.getElementById(`${listId}-${selected}`)?.scrollIntoView({ block: "nearest" });
  }, [selected, listId]);

  const runItem = (item: PaletteItem) => {
    if (item.kind === "action") {
      track("palette.action", { id: item.id, kind: "action" });
      onClose();
      actionById(item.id)?.run(env);
      return;
    }
    track("palette.action", { id: "open-page", kind: "page" });
    onClose();
    onOpenPage(entryAddress(item.slug ?? ""), { searchHit: { query: query.trim(), snippet: item.snippet } });
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      if (items.length === 0) return;
      const step = e.key === "ArrowDown" ? 1 : -1;
      setSelected((s) => (s + step + items.length) % items.length);
    } else if (e.key === "Enter") {
      e.preventDefault();
      const item = items[selected];
      if (item) runItem(item);
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      onClose();
    } else if (e.key === "Tab") {
      // The palette is one field and its list: focus stays in the field.
      e.preventDefault();
    }
  };

  const blank = query.trim() === "";
  const activeId = items.length > 0 ? `${listId}-${selected}` : undefined;
  return createPortal(
    <div
      className="palette-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className="palette" role="dialog" aria-modal="true" aria-label={mode === "pages" ? "快速跳页" : "命令面板"}>
        <input
          ref={input}
          className="palette-input"
          role="combobox"
          aria-expanded="true"
          aria-controls={listId}
          aria-activedescendant={activeId}
          aria-autocomplete="list"
          aria-label={mode === "pages" ? "快速跳页" : "命令面板"}
          placeholder={mode === "pages" ? "跳到档案…(标题 / 标签 / 正文)" : "搜索档案或命令…"}
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={onKeyDown}
        />
        <ul className="palette-list" id={listId} role="listbox" aria-label="结果">
          {items.map((item, i) => {
            const action = item.kind === "action" ? actionById(item.id) : undefined;
            return (
              <li
                key={`${item.kind}:${item.id}`}
                id={`${listId}-${i}`}
                role="option"
                aria-selected={i === selected}
                className={i === selected ? "palette-item selected" : "palette-item"}
                onMouseMove={() => setSelected(i)}
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => runItem(item)}
              >
                {action ? (
                  <>
                    <span className="palette-title">{action.palette?.title ?? action.label}</span>
                    {action.palette?.shortcutLabel && <kbd>{action.palette.shortcutLabel}</kbd>}
                  </>
                ) : (
                  <span className="palette-page">
                    <span className="palette-title" title={item.title}>
                      {item.title || "未命名"}
                    </span>
                    {item.snippet && (
                      <span className="palette-snippet">
                        <Highlight text={item.snippet} ranges={item.snippetRanges} />
                      </span>
                    )}
                  </span>
                )}
              </li>
            );
          })}
        </ul>
        {items.length === 0 && (
          <div className="palette-empty" role="status">
            {blank ? "输入以搜索…" : "没有匹配的档案或命令"}
          </div>
        )}
        <footer className="palette-footer" aria-hidden="true">
          <span>↑↓ 选择</span>
          <span>↵ 执行</span>
          <span>esc 关闭</span>
          {mode === "pages" && <span>⌘K 含命令</span>}
        </footer>
      </div>
    </div>,
    document.body,
  );
}
