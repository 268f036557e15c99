import { Card } from "../kit";
import { ThemeToggle } from "./ThemeToggle";
import type { ThemeMode } from "./theme";

// "外观": light, dark or following the system; applied at once.
export function AppearanceCard({ mode }: { mode: ThemeMode }) {
  return (
    <Card title="外观">
      <div className="card-field">
        <span className="k-label" id="theme-caption">
          主题
        </span>
        <ThemeToggle initial={mode} label="主题" />
      </div>
    </Card>
  );
}
