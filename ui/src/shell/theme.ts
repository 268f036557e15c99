// The colour theme. The page shell already painted the stored mode before the interface
// started (index.html reads the mode the core serves as data-theme, else this page's
// local copy); from here on the interface applies the signed-in account's mode and
// follows the system's preference while the mode is "system".
import { invoke } from "../api/commands";

export type ThemeMode = "light" | "dark" | "system";
const MIRROR_KEY = "tessaron.theme";
const darkQuery = () => window.matchMedia("(prefers-color-scheme: dark)");

function isMode(v: unknown): v is ThemeMode {
  return v === "light" || v === "dark" || v === "system";
}

// The mode the page shell started with.
export function startMode(): ThemeMode {
  const served = document.documentElement.dataset.theme;
  if (isMode(served)) return served;
  try {
    const local = localStorage.getItem(MIRROR_KEY);
    if (isMode(local)) return local;
  } catch {
    // Blocked storage: the system decides.
  }
  return "system";
}

export function systemPrefersDark(): boolean {
  return darkQuery().matches;
}

// Applies a mode at once; the rule itself is the core's (shell.resolveTheme).
export async function applyMode(mode: ThemeMode): Promise<"light" | "dark"> {
  const resolved = await invoke("shell.resolveTheme", { mode, systemPrefersDark: systemPrefersDark() });
  document.documentElement.classList.toggle("dark", resolved === "dark");
  document.documentElement.dataset.theme = mode;
  return resolved;
}

// The user's choice: stored for the account and as the mirror the next start paints
// with, applied at once, counted.
export async function chooseMode(mode: ThemeMode): Promise<void> {
  try {
    localStorage.setItem(MIRROR_KEY, mode);
  } catch {
    // Only this page's copy is lost; the core keeps the mirror.
  }
  await applyMode(mode);
  await invoke("shell.updateTheme", { mode });
  void invoke("account.track", { event: "theme.change", props: { mode } });
}

// Re-applies `currentMode()` whenever the system's preference changes; returns the
// function that stops following.
export function followSystem(currentMode: () => ThemeMode): () => void {
  const query = darkQuery();
  const onChange = () => void applyMode(currentMode());
  query.addEventListener("change", onChange);
  return () => query.removeEventListener("change", onChange);
}
