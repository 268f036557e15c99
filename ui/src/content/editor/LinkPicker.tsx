import { useCallback, useEffect, useId, useRef, useState } from "react";
import type Quill from "quill/core";
import { Delta } from "quill/core";
import { invoke, type PageSummary } from "../../api/commands";
import { errorText } from "../../kit";
import { currentSelection } from "./editorSelection";
import { findLinkTrigger, type LinkTrigger } from "./linkTrigger";

const WIKILINK_PREFIX = "wikilink://";

interface PickerState {
  trigger: LinkTrigger;
  top: number;
  left: number;
  pages: PageSummary[] | null; // null while the core ranks
  pagesQuery: string | null; // the query `pages` answer (the previous one while ranking)
  selected: number;
  creating: boolean;
  error: string | null;
}

// The "[[" page picker: follows the text before the cursor, asks the core to rank the
// library's pages for what was typed, and replaces "[[" + query by a link to the chosen
// (or newly created) page.
export function useLinkPicker(quill: Quill | null, wrapper: HTMLElement | null, excludeId: string | undefined, onLinked: () => void) {
  const [state, setState] = useState<PickerState | null>(null);
  const stateRef = useRef<PickerState | null>(null);
  stateRef.current = state;
  const dismissed = useRef<number | null>(null);
  const request = useRef(0);
  const linkedRef = useRef(onLinked);
  linkedRef.current = onLinked;

  const close = useCallback(() => {
    request.current++;
    if (stateRef.current !== null) setState(null);
  }, []);

  const show = useCallback(
    (trigger: LinkTrigger) => {
      if (!quill || !wrapper) return;
      const bounds = quill.getBounds(trigger.index);
      const offset = quill.root.getBoundingClientRect();
      const host = wrapper.getBoundingClientRect();
      const top = (bounds?.bottom ?? 0) + offset.top - host.top + 4;
      const left = (bounds?.left ?? 0) + offset.left - host.left;
      const same = stateRef.current && stateRef.current.trigger.index === trigger.index && stateRef.current.trigger.query === trigger.query;
      if (same) return;
      const mine = ++request.current;
      setState((s) => {
        const kept = s?.trigger.index === trigger.index;
        return { trigger, top, left, pages: kept ? s.pages : null, pagesQuery: kept ? s.pagesQuery : null, selected: 0, creating: false, error: null };
      });
      invoke("store.rankLibraryPagesForLink", { query: trigger.query, excludeId, limit: 8 }).then(
        (pages) => mine === request.current && setState((s) => (s ? { ...s, pages, pagesQuery: trigger.query, selected: 0 } : s)),
        () => mine === request.current && setState((s) => (s ? { ...s, pages: [], pagesQuery: trigger.query } : s)),
      );
    },
    [quill, wrapper, excludeId],
  );

  const link = useCallback(
    (page: { title: string; slug: string }) => {
      const current = stateRef.current;
      if (!quill || !current) return;
      const cursor = quill.getSelection()?.index ?? current.trigger.index + 2 + current.trigger.query.length;
      const length = Math.max(0, cursor - current.trigger.index);
      const title = page.title || page.slug;
      quill.updateContents(new Delta().retain(current.trigger.index).delete(length).insert(title, { link: WIKILINK_PREFIX + page.slug }).insert(" "), "user");
      quill.setSelection(current.trigger.index + title.length + 1, 0, "silent");
      close();
      linkedRef.current();
    },
    [quill, close],
  );

  const entries = (s: PickerState) => (s.pages?.length ?? 0) + (s.trigger.query.trim() ? 1 : 0);

  const choose = useCallback(
    async (index: number) => {
      const s = stateRef.current;
      if (!s || s.creating) return;
      const pages = s.pages ?? [];
      if (index < pages.length) {
        link(pages[index]!);
        return;
      }
      const title = s.trigger.query.trim();
      if (!title) return;
      setState({ ...s, creating: true, error: null });
      try {
        const id = await invoke("store.generateUuid");
        const created = await invoke("store.createPage", {
          id,
          title,
          delta: { ops: [{ insert: "\n" }] },
          llmResponse: { pageTypes: ["note"], tags: [], summary: "" },
        });
        link({ title: String(created.title ?? title), slug: String(created.slug ?? "") });
      } catch (e) {
        setState((cur) => (cur ? { ...cur, creating: false, error: errorText(e) || "创建页面失败" } : cur));
      }
    },
    [link],
  );

  // Follow the editor: typing shows the picker for the current "[[" (and forgets an
  // Escape); moving the cursor shows it unless that "[[" was dismissed.
  useEffect(() => {
    if (!quill) return undefined;
    const onChange = (name: string, ...args: unknown[]) => {
      if (name === "text-change") {
        if (args[2] !== "user") return;
        dismissed.current = null;
        const range = currentSelection(quill);
        const hit = range && range.length === 0 ? findLinkTrigger(quill, range.index) : null;
        if (hit) show(hit);
        else close();
      } else if (name === "selection-change") {
        const range = args[0] as { index: number; length: number } | null;
        const source = args[2];
        if (source !== "user") return;
        if (!range) {
          close();
          return;
        }
        if (range.length > 0) return;
        const hit = findLinkTrigger(quill, range.index);
        if (!hit) {
          dismissed.current = null;
          close();
        } else if (dismissed.current === hit.index) {
          close();
        } else {
          show(hit);
        }
      }
    };
    quill.on("editor-change", onChange);
    const onScroll = () => close();
    quill.root.addEventListener("scroll", onScroll);
    return () => {
      quill.off("editor-change", onChange);
      quill.root.removeEventListener("scroll", onScroll);
    };
  }, [quill, show, close]);

  // Keys reach the picker before the editor while it is open.
  useEffect(() => {
    if (!wrapper) return undefined;
    const onKey = (e: KeyboardEvent) => {
      const s = stateRef.current;
      if (!s) return;
      const count = entries(s);
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        if (count === 0) return;
        e.preventDefault();
        e.stopPropagation();
        const step = e.key === "ArrowDown" ? 1 : -1;
        setState({ ...s, selected: (s.selected + step + count) % count });
      } else if (e.key === "Enter") {
        if (count === 0) return;
        e.preventDefault();
        e.stopPropagation();
        void choose(s.selected);
      } else if (e.key === "Escape") {
        e.preventDefault();
        e.stopPropagation();
        dismissed.current = s.trigger.index;
        close();
      }
    };
    wrapper.addEventListener("keydown", onKey, true);
    return () => wrapper.removeEventListener("keydown", onKey, true);
  }, [wrapper, choose, close]);

  return {
    state,
    select: (i: number) => setState((s) => (s ? { ...s, selected: i } : s)),
    choose,
  };
}

export function LinkPickerPopup({ picker, quill }: { picker: ReturnType<typeof useLinkPicker>; quill: Quill | null }) {
  const id = useId();
  const s = picker.state;
  useEffect(() => {
    if (!quill) return undefined;
    if (s) {
      quill.root.setAttribute("aria-controls", id);
      quill.root.setAttribute("aria-activedescendant", `${id}-${s.selected}`);
    }
    return () => {
      quill.root.removeAttribute("aria-controls");
      quill.root.removeAttribute("aria-activedescendant");
    };
  }, [quill, s, id]);
  if (!s) return null;
  const pages = s.pages ?? [];
  const query = s.trigger.query.trim();
  return (
    <div className="link-picker" style={{ top: s.top, left: s.left }} data-testid="link-picker" data-answered-query={s.pagesQuery ?? undefined}>
      <ul id={id} role="listbox" aria-label="链接到档案">
        {pages.map((p, i) => (
          <li
            key={p.id}
            id={`${id}-${i}`}
            role="option"
            aria-selected={i === s.selected}
            className={i === s.selected ? "selected" : ""}
            onMouseEnter={() => picker.select(i)}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => void picker.choose(i)}
          >
            <span className="link-picker-title">{p.title || "未命名"}</span>
            <span className="link-picker-slug">{p.slug}</span>
          </li>
        ))}
        {query && (
          <li
            id={`${id}-${pages.length}`}
            role="option"
            aria-selected={s.selected === pages.length}
            className={s.selected === pages.length ? "selected create" : "create"}
            onMouseEnter={() => picker.select(pages.length)}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => void picker.choose(pages.length)}
          >
            {s.creating ? "正在创建…" : `创建新页面『${query}』`}
          </li>
        )}
      </ul>
      {s.pages !== null && pages.length === 0 && <p className="link-picker-empty">{query ? "没有匹配的页面" : "输入以搜索页面…"}</p>}
      {s.error && (
        <p className="link-picker-error" role="alert">
          {s.error}
        </p>
      )}
    </div>
  );
}
