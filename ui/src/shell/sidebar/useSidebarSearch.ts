import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { invoke, type LibrarySearch } from "../../api/commands";
import { mark, markNextFrame } from "../perfMarks";
import { useLatest } from "../useLatest";
import { track } from "../usage";

// Typed text settles after this long without typing.
export const SEARCH_SETTLE_MS = 150;

export interface SidebarSearch {
  text: string;
  setText: (text: string) => void;
  // Clears at once, without waiting for the text to settle.
  clear: () => void;
  // The settled text, and its sections while it is not blank.
  settled: string;
  result: LibrarySearch | null;
}

// The search box's state. Typing settles after 150 ms; each settled text is one query to
// the core, and an answer that arrives after a newer query was sent is dropped. The
// library's changes re-run the current query (`libraryVersion` changes with every
// reload), without counting another search.
export function useSidebarSearch(libraryVersion: unknown): SidebarSearch {
  const [text, setTextState] = useState("");
  const [settled, setSettled] = useState("");
  const [result, setResult] = useState<LibrarySearch | null>(null);
  const latest = useLatest();
  const tracked = useRef("");

  const setText = (next: string) => {
    mark("tessaron:search-input");
    setTextState(next);
  };

  useEffect(() => {
    if (text === settled) return undefined;
    const timer = window.setTimeout(() => setSettled(text), SEARCH_SETTLE_MS);
    return () => window.clearTimeout(timer);
  }, [text, settled]);

  useEffect(() => {
    if (settled.trim() === "") {
      latest.next();
      setResult(null);
      tracked.current = "";
      return;
    }
    const ticket = latest.next();
    mark("tessaron:search-settled");
    invoke("search.searchLibrary", { query: settled })
      .then((answer) => {
        if (!latest.isCurrent(ticket)) return;
        setResult(answer);
        if (tracked.current !== answer.query) {
          tracked.current = answer.query;
          track("search.execute", answer.usage);
        }
      })
      .catch((e: unknown) => {
        if (latest.isCurrent(ticket)) console.warn("[sidebar] search failed:", e);
      });
  }, [settled, libraryVersion, latest]);

  // Marks for the benchmark: results committed, and the frame that shows them.
  useLayoutEffect(() => {
    if (!result) return;
    mark("tessaron:search-rendered");
    markNextFrame("tessaron:search-frame");
  }, [result]);

  const clear = () => {
    setTextState("");
    setSettled("");
  };

  return { text, setText, clear, settled, result };
}
