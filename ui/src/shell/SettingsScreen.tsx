import { useEffect, useState } from "react";
import { invoke, type ResultOf, type Settings } from "../api/commands";
import { AccountInfoCard } from "../account/AccountInfoCard";
import { SignOutCard } from "../account/SignOutCard";
import { TelemetryCard } from "../account/TelemetryCard";
import { StorageLocationCard } from "../fs/StorageLocationCard";
import { AttachmentStorageCard } from "../media/AttachmentStorageCard";
import { ExportCard } from "../media/ExportCard";
import { PageHeader } from "../kit";
import { ModelSettingsCard } from "../llm/ModelSettingsCard";
import { AppearanceCard } from "./AppearanceCard";
import { HelpCard } from "./HelpCard";

// "/settings": one card per concern, each owned by its subsystem.
export function SettingsScreen() {
  const [settings, setSettings] = useState<Settings | null>(null);
  const [info, setInfo] = useState<ResultOf<"shell.appInfo"> | null>(null);
  useEffect(() => {
    void invoke("shell.loadSettings").then(setSettings);
    void invoke("shell.appInfo").then(setInfo);
  }, []);
  return (
    <div className="settings" data-screen="/settings" aria-busy={settings && info ? undefined : true}>
      <PageHeader title="设置" subtitle="桌面端偏好、LLM、加密备份" />
      <AccountInfoCard />
      <StorageLocationCard />
      <ModelSettingsCard />
      <AttachmentStorageCard />
      <ExportCard />
      {settings && (
        <TelemetryCard
          enabled={settings.telemetryEnabled}
          onChange={(enabled) => setSettings({ ...settings, telemetryEnabled: enabled })}
        />
      )}
      {settings && <AppearanceCard mode={settings.theme} />}
      <SignOutCard />
      <HelpCard supportEmail={info?.supportEmail ?? ""} />
      <footer className="settings-footer muted small">Tessaron Rizedov v{info?.version ?? ""} · local-first</footer>
    </div>
  );
}
