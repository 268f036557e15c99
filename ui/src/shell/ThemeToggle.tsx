import { useState } from "react";
import { Segmented } from "../kit";
import { chooseMode, startMode, type ThemeMode } from "./theme";

const options: Array<{ value: ThemeMode; label: string }> = [
  { value: "light", label: "浅色" },
  { value: "dark", label: "深色" },
  { value: "system", label: "跟随系统" },
];

// The three theme buttons, the current mode marked. `initial` is the account's mode when
// known, else the mode the page started with.
export function ThemeToggle({ initial, label = "主题" }: { initial?: ThemeMode; label?: string }) {
  const [mode, setMode] = useState<ThemeMode>(initial ?? startMode());
  return (
    <Segmented
      className="theme-toggle"
      label={label}
      options={options}
      value={mode}
      onChange={(m) => {
        setMode(m);
        void chooseMode(m);
      }}
    />
  );
}
