// Every action of the main screens, declared once: the command palette lists the ones
// with a `palette` entry, the global shortcuts come from their `shortcuts`, and the
// sidebar's buttons run them by id. An action whose screen or feature does not exist yet
// is declared with `available: false`: the palette and the shortcuts leave it out, and a
// button for it says "coming soon". Switching it on is a change to this file only.
import { ADDRESS } from "./addresses";

export type PaletteMode = "pages" | "commands";

// What actions may do to the shell.
export interface ActionEnv {
  navigate(to: string): void;
  togglePalette(mode: PaletteMode): void;
  toggleShortcutSheet(): void;
  focusSearch(): void;
  openCreatePage(): void;
  exportLibrary(): void;
  comingSoon(what: string): void;
}

export interface ShortcutBinding {
  // The id the usage event "shortcut.used" reports.
  id: string;
  // "mod+shift+f": parts joined by "+", the key last; mod is Command on macOS, Ctrl elsewhere.
  spec: string;
  label: string;
  description: string;
}

export interface ActionDefinition {
  id: string;
  // The short name on buttons and in menus.
  label: string;
  palette?: { title: string; keywords: readonly string[]; shortcutLabel?: string };
  shortcuts?: readonly ShortcutBinding[];
  available: boolean;
  run(env: ActionEnv): void;
}

// Table order matters twice: the palette lists its actions in this order (on equal
// scores), and the first shortcut that matches a key press wins.
export const ACTIONS: readonly ActionDefinition[] = [
  {
    id: "palette",
    label: "命令面板",
    shortcuts: [{ id: "palette", spec: "mod+k", label: "⌘K / Ctrl+K", description: "命令面板" }],
    available: true,
    run: (env) => env.togglePalette("commands"),
  },
  {
    id: "quick-open",
    label: "快速跳页",
    shortcuts: [{ id: "quick-open", spec: "mod+p", label: "⌘P / Ctrl+P", description: "快速跳页" }],
    available: true,
    run: (env) => env.togglePalette("pages"),
  },
  {
    id: "new-page",
    label: "新建档案",
    palette: { title: "新建档案", keywords: ["新建", "创建", "new", "create"], shortcutLabel: "⌘N" },
    shortcuts: [{ id: "new-page", spec: "mod+n", label: "⌘N / Ctrl+N", description: "新建档案" }],
    available: true,
    run: (env) => env.openCreatePage(),
  },
  {
    id: "goto-ask",
    label: "问答",
    palette: { title: "问答 — 向档案库提问", keywords: ["问答", "提问", "ask", "query"] },
    available: false,
    run: (env) => env.navigate(ADDRESS.ask),
  },
  {
    id: "import",
    label: "导入",
    palette: { title: "导入 Markdown / Obsidian", keywords: ["导入", "迁移", "import", "obsidian", "markdown"] },
    available: false,
    run: (env) => env.comingSoon("导入"),
  },
  {
    id: "export-md",
    label: "导出 Markdown",
    palette: { title: "导出 Markdown 文件夹", keywords: ["导出", "markdown", "export"] },
    available: true,
    run: (env) => env.exportLibrary(),
  },
  {
    id: "goto-settings",
    label: "设置",
    palette: { title: "设置", keywords: ["设置", "配置", "settings"] },
    available: true,
    run: (env) => env.navigate(ADDRESS.settings),
  },
  {
    id: "goto-graph",
    label: "知识图谱",
    palette: { title: "知识图谱", keywords: ["图谱", "关系图", "graph", "network", "可视化"] },
    available: false,
    run: (env) => env.navigate(ADDRESS.graph),
  },
  {
    id: "search",
    label: "全文搜索",
    // Both rows focus the sidebar's search box and select its text.
    shortcuts: [
      { id: "search", spec: "mod+shift+f", label: "⌘⇧F / Ctrl+Shift+F", description: "全文搜索(聚焦侧栏搜索框)" },
      { id: "search", spec: "mod+f", label: "⌘F / Ctrl+F", description: "全文搜索(同上,M1.2 已有)" },
    ],
    available: true,
    run: (env) => env.focusSearch(),
  },
  {
    id: "cheatsheet",
    label: "快捷键",
    shortcuts: [{ id: "cheatsheet", spec: "mod+/", label: "⌘/ / Ctrl+/", description: "快捷键速查表" }],
    available: true,
    run: (env) => env.toggleShortcutSheet(),
  },
  {
    id: "open-diary",
    label: "今天的日记",
    palette: { title: "今天的日记", keywords: ["日记", "diary", "今天", "today", "daily"], shortcutLabel: "⌘⇧D" },
    shortcuts: [{ id: "diary", spec: "mod+shift+d", label: "⌘⇧D / Ctrl+Shift+D", description: "打开今天的日记" }],
    available: false,
    run: (env) => env.comingSoon("今天的日记"),
  },
  {
    id: "lint",
    label: "知识库体检 (Lint)",
    available: false,
    run: (env) => env.comingSoon("知识库体检"),
  },
];

export function actionById(id: string): ActionDefinition | undefined {
  return ACTIONS.find((a) => a.id === id);
}

// Runs an action by id; one that is not available yet says so instead.
export function runAction(id: string, env: ActionEnv): void {
  const action = actionById(id);
  if (!action) return;
  if (action.available) action.run(env);
  else env.comingSoon(action.label);
}

export function paletteActions(): ActionDefinition[] {
  return ACTIONS.filter((a) => a.available && a.palette);
}

export interface ActiveShortcut extends ShortcutBinding {
  action: ActionDefinition;
}

export function activeShortcuts(): ActiveShortcut[] {
  return ACTIONS.flatMap((a) => (a.available ? (a.shortcuts ?? []).map((s) => ({ ...s, action: a })) : []));
}

// A key press matches a spec when: with "mod", Command or Ctrl is held (without it,
// neither); with "shift", Shift is held (without it, not); and the key, lower-cased, is
// the spec's last part.
export function matchesShortcut(spec: string, event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey">): boolean {
  const parts = spec.toLowerCase().split("+");
  const key = parts[parts.length - 1];
  const wantsMod = parts.includes("mod");
  const wantsShift = parts.includes("shift");
  if (wantsMod !== (event.ctrlKey || event.metaKey)) return false;
  if (wantsShift !== event.shiftKey) return false;
  return event.key.toLowerCase() === key;
}
