import { useMemo, useRef, useState } from "react";
import "./shell.css";
import { Outlet, useNavigate } from "react-router-dom";
import { errorText, useNotices } from "../kit";
import { exportLibrary, exportSummary } from "../media/libraryExport";
import { NewPageDialog } from "../llm/NewPageDialog";
import type { ActionEnv, PaletteMode } from "./actions";
import { entryAddress } from "./addresses";
import { CommandPalette } from "./CommandPalette";
import { ShortcutSheet } from "./ShortcutSheet";
import { Sidebar } from "./sidebar/Sidebar";
import { useGlobalShortcuts } from "./useGlobalShortcuts";

// Every main screen: the sidebar, the screen itself, and what the actions open above
// them (the command palette, the shortcut sheet, the create-page dialog).
export function MainLayout() {
  const navigate = useNavigate();
  const { notify } = useNotices();
  const searchInput = useRef<HTMLInputElement>(null);
  const [palette, setPalette] = useState<PaletteMode | null>(null);
  const [sheetOpen, setSheetOpen] = useState(false);
  const [createOpen, setCreateOpen] = useState(false);

  const env = useMemo<ActionEnv>(
    () => ({
      navigate: (to) => navigate(to),
      // The same key again closes the palette; the other mode's key switches to it.
      togglePalette: (mode) => setPalette((open) => (open === mode ? null : mode)),
      toggleShortcutSheet: () => setSheetOpen((open) => !open),
      focusSearch: () => {
        searchInput.current?.focus();
        searchInput.current?.select();
      },
      openCreatePage: () => setCreateOpen(true),
      // The palette's export: the same flow as the settings card, its outcome as a notice.
      exportLibrary: () => {
        void exportLibrary().then(
          (result) => {
            if (!result) return;
            const summary = exportSummary(result);
            notify({ kind: summary.failures ? "warning" : "success", title: summary.text, description: summary.failures });
          },
          (error: unknown) => notify({ kind: "error", title: "✗ " + (errorText(error) || "导出失败") }),
        );
      },
      comingSoon: (what) => notify({ kind: "info", title: "敬请期待", description: `「${what}」还在开发中。` }),
    }),
    [navigate, notify],
  );
  useGlobalShortcuts(env, sheetOpen);

  return (
    <div className="layout">
      <Sidebar env={env} searchInput={searchInput} />
      <main className="main">
        <Outlet />
      </main>
      {palette && (
        <CommandPalette
          key={palette}
          mode={palette}
          env={env}
          onClose={() => setPalette(null)}
          onOpenPage={(address, state) => navigate(address, { state })}
        />
      )}
      {sheetOpen && <ShortcutSheet onClose={() => setSheetOpen(false)} />}
      {createOpen && (
        <NewPageDialog
          onClose={() => setCreateOpen(false)}
          onOpenPage={(slug) => {
            setCreateOpen(false);
            // After the next screen refresh, so the dialog is gone before the page shows.
            requestAnimationFrame(() => navigate(entryAddress(slug)));
          }}
        />
      )}
    </div>
  );
}
