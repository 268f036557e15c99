import { useState } from "react";
import { chooseMode, startMode, type ThemeMode } from "./theme";

const labels: Record<ThemeMode, string> = { light: "浅色", dark: "深色", system: "跟随系统" };

// The three theme buttons, the current mode marked. `initial` is the account's mode when
// known, else the mode the page started with.
export function ThemeToggle({ initial, label = "主题" }: { initial?: ThemeMode; label?: string }) {
  const [mode, setMode] = useState<ThemeMode>(initial ?? startMode());
  return (
    <div className="theme-toggle" role="radiogroup" aria-label={label}>
      {(Object.keys(labels) as ThemeMode[]).map((m) => (
        <button
          key={m}
          type="button"
          role="radio"
          aria-checked={mode === m}
          className={mode === m ? "active" : ""}
          onClick={() => {
            setMode(m);
            void chooseMode(m);
          }}
        >
          {labels[m]}
        </button>
      ))}
    </div>
  );
}
