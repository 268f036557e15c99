import { useEffect, useRef } from "react";
import { activeShortcuts, matchesShortcut as matches, type ActionEnv } from "./actions";
import { track } from "./usage";

// The application-wide key bindings (the main screens only exist in the ready state, so
// nothing here runs before sign-in). The first matching binding wins; its key press does
// nothing else. While a dialog is open the bindings rest, except the one that toggles
// the open shortcut sheet.
export function useGlobalShortcuts(env: ActionEnv, sheetOpen: boolean): void {
  const envRef = useRef(env);
  envRef.current = env;
  const sheetRef = useRef(sheetOpen);
  sheetRef.current = sheetOpen;

  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.defaultPrevented || e.isComposing) return;
      const binding = activeShortcuts().find((s) => matches(s.spec, e));
      if (!binding) return;
      const dialogOpen = document.querySelector(".k-backdrop") !== null;
      if (dialogOpen && !(sheetRef.current && binding.id === "cheatsheet")) return;
      e.preventDefault();
      track("shortcut.used", { id: binding.id });
      binding.action.run(envRef.current);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}
