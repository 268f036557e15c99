import { PageHeader } from "../kit";
import { ModelSettingsCard } from "../llm/ModelSettingsCard";

// The settings screen; its other cards come with their subsystems.
export function SettingsScreen() {
  return (
    <section data-screen="/settings">
      <PageHeader title="设置" />
      <ModelSettingsCard />
    </section>
  );
}
