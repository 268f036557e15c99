import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, type PageTree } from "../../api/commands";
import { UNGROUPED } from "./treeRows";

export interface OpenGroups {
  open: ReadonlySet<string>;
  toggle: (key: string) => void;
  // Opens entries without closing any (after a move, the target and the ungrouped section).
  reveal: (...keys: Array<string | null | undefined>) => void;
}

// Which tree entries are open. It starts with the ungrouped section plus the groups the
// account saved; when nothing was ever saved, the first load of the library opens every
// root group too. Every change is saved (the open group ids that still exist).
export function useOpenGroups(tree: PageTree | null): OpenGroups {
  const [open, setOpen] = useState<ReadonlySet<string>>(() => new Set([UNGROUPED]));
  // undefined: settings not read yet; null: nothing saved; else the saved ids.
  const [saved, setSaved] = useState<string[] | null | undefined>(undefined);
  const initialised = useRef(false);
  const lastSaved = useRef<string | null>(null);

  useEffect(() => {
    let live = true;
    invoke("shell.loadSettings")
      .then((s) => {
        if (!live) return;
        const ids = s.sidebarExpandedGroupIds;
        setSaved(ids);
        if (ids) setOpen((prev) => new Set([...prev, ...ids]));
      })
      .catch(() => live && setSaved(null));
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    if (initialised.current || saved === undefined || !tree) return;
    initialised.current = true;
    if (saved === null) setOpen((prev) => new Set([...prev, UNGROUPED, ...tree.forest.map((n) => n.group.id)]));
    lastSaved.current = saved ? JSON.stringify(saved) : null;
  }, [saved, tree]);

  useEffect(() => {
    if (!initialised.current || !tree) return;
    const existing = new Set(tree.groups.map((g) => g.id));
    const ids = [...open].filter((key) => key !== UNGROUPED && existing.has(key));
    const text = JSON.stringify(ids);
    if (text === lastSaved.current) return;
    lastSaved.current = text;
    invoke("shell.updateSidebarExpanded", { groupIds: ids }).catch(() => undefined);
  }, [open, tree]);

  const toggle = useCallback((key: string) => {
    setOpen((prev) => {
      const next = new Set(prev);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });
  }, []);

  const reveal = useCallback((...keys: Array<string | null | undefined>) => {
    setOpen((prev) => {
      const wanted = keys.filter((k): k is string => typeof k === "string");
      if (wanted.every((k) => prev.has(k))) return prev;
      return new Set([...prev, ...wanted]);
    });
  }, []);

  return { open, toggle, reveal };
}
