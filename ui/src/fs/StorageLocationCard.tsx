import { useEffect, useState } from "react";
import { invoke, type StorageLocation } from "../api/commands";
import { transport } from "../api/transport";
import { Button, Card, FormMessage, confirmNative, errorText, useNotices } from "../kit";

// "存储位置": where the library lives, moving it to a folder of the user's choice, and
// going back to the default.
export function StorageLocationCard() {
  const { notify } = useNotices();
  const [location, setLocation] = useState<StorageLocation | null>(null);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  useEffect(() => {
    invoke("fs.getStorageLocation").then(setLocation, (e: unknown) => setMessage(errorText(e)));
  }, []);
  // Folders are picked with the system's dialog, which only the desktop window has.
  const canPick = transport().kind === "desktop" && (location?.hostPresent ?? false);

  const change = async () => {
    if (!location) return;
    const picked = await invoke("fs.pickCustomLibraryPath");
    if (!picked) return;
    if (!(await confirmNative(await invoke("fs.migrationConfirmText", { pickedParent: picked })))) return;
    setBusy(true);
    setMessage(null);
    try {
      const moved = await invoke("fs.migrateLibraryTo", { pickedParent: picked, oldPath: location.activePath });
      notify({ kind: "success", title: await invoke("fs.migrationDoneText", { fileCount: moved.fileCount, newPath: moved.newPath }) });
      setLocation(await invoke("fs.getStorageLocation"));
    } catch (e) {
      notify({ kind: "error", title: errorText(e) || "迁移失败" });
    } finally {
      setBusy(false);
    }
  };

  const reset = async () => {
    if (!location || !(await confirmNative(location.resetConfirmText))) return;
    try {
      const next = await invoke("fs.resetLibraryPathToDefault");
      setLocation(next);
      if (next.message) notify({ kind: "success", title: next.message });
    } catch (e) {
      notify({ kind: "error", title: errorText(e) });
    }
  };

  return (
    <Card title="存储位置">
      <p>所有档案存在本地文件夹。默认在系统 AppData 目录，可改到任意位置(会迁移现有数据)。</p>
      <div className="path-box" aria-busy={location ? undefined : true}>
        {location ? location.activePath : "(加载中…)"}
      </div>
      {location?.devNote && <p className="muted small">{location.devNote}</p>}
      <div className="card-row">
        <Button onClick={change} disabled={!canPick} busy={busy}>
          更改…
        </Button>
        <Button onClick={reset} disabled={!location || location.resetDisabled || busy}>
          重置为默认
        </Button>
      </div>
      {message && <FormMessage>{message}</FormMessage>}
    </Card>
  );
}
