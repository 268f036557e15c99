import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, onEvent, type PageTree } from "../../api/commands";
import { mark } from "../perfMarks";

export interface SidebarData {
  tree: PageTree | null;
  trashCount: number;
  libraryPath: string | null;
  // True until the first load ended.
  loading: boolean;
  reload: () => Promise<void>;
}

// The sidebar's view of the library: the page tree, the recycle-bin count and the
// library path. It loads when it appears, on every page change (from any window) and
// when the window gets focus back (group changes made in another window send no event).
// Moving between pages does not reload it: every change of a page sends the event, and
// at ten thousand pages a reload is a megabyte and a half of tree. Reloads requested
// while one runs are folded into one more run; a failed load leaves the previous lists
// in place.
export function useSidebarData(): SidebarData {
  const [tree, setTree] = useState<PageTree | null>(null);
  const [trashCount, setTrashCount] = useState(0);
  const [libraryPath, setLibraryPath] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const running = useRef<Promise<void> | null>(null);
  const again = useRef(false);
  const mounted = useRef(true);

  const loadOnce = useCallback(async () => {
    try {
      mark("tessaron:tree-request");
      const [nextTree, manifest, path] = await Promise.all([
        invoke("store.loadPageTree"),
        invoke("store.loadManifest"),
        invoke("fs.getActiveLibraryPath"),
      ]);
      if (!mounted.current) return;
      mark("tessaron:tree-data");
      setTree(nextTree);
      setTrashCount(manifest.trashCount);
      setLibraryPath(path);
    } catch (e) {
      console.warn("[sidebar] load failed:", e);
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, []);

  const reload = useCallback(async () => {
    if (running.current) {
      again.current = true;
      return running.current;
    }
    const run = (async () => {
      do {
        again.current = false;
        await loadOnce();
      } while (again.current && mounted.current);
    })();
    running.current = run;
    try {
      await run;
    } finally {
      running.current = null;
    }
  }, [loadOnce]);

  useEffect(() => {
    mounted.current = true;
    // Build the search index in the background, so the first search is as fast as the rest.
    invoke("search.refreshSearchIndex").catch(() => undefined);
    const off = onEvent((event) => {
      if (event.name === "pages-changed") void reload();
    });
    const onFocus = () => void reload();
    window.addEventListener("focus", onFocus);
    return () => {
      mounted.current = false;
      off();
      window.removeEventListener("focus", onFocus);
    };
  }, [reload]);

  useEffect(() => {
    void reload();
  }, [reload]);

  return { tree, trashCount, libraryPath, loading, reload };
}
