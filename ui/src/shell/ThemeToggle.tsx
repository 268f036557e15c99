import { useState } from "react";
import { readThemeChoice, setThemeChoice, type ThemeChoice } from "./theme";

const labels: Record<ThemeChoice, string> = { light: "浅色", dark: "深色", system: "跟随系统" };

export function ThemeToggle() {
  const [choice, setChoice] = useState<ThemeChoice>(readThemeChoice());
  return (
    <div className="theme-toggle" role="radiogroup" aria-label="主题">
      {(Object.keys(labels) as ThemeChoice[]).map((c) => (
        <button
          key={c}
          role="radio"
          aria-checked={choice === c}
          className={choice === c ? "active" : ""}
          onClick={() => {
            setThemeChoice(c);
            setChoice(c);
          }}
        >
          {labels[c]}
        </button>
      ))}
    </div>
  );
}
