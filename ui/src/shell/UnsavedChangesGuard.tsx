import { useEffect } from "react";
import { useBlocker } from "react-router-dom";
import { Button, Dialog } from "../kit";

// Asks before leaving a screen with unsaved changes: inside the application (any link,
// the back button) with a dialog, and when the window is closed or reloaded with the
// browser's own question. `isDirty` is asked at the moment of leaving (a screen that has
// just saved leaves in the same breath, before it renders again).
export function UnsavedChangesGuard({ dirty, isDirty }: { dirty: boolean; isDirty: () => boolean }) {
  const blocker = useBlocker(({ currentLocation, nextLocation }) => isDirty() && currentLocation.pathname !== nextLocation.pathname);
  useEffect(() => {
    if (!dirty) return undefined;
    const onUnload = (e: BeforeUnloadEvent) => {
      e.preventDefault();
      e.returnValue = "";
    };
    window.addEventListener("beforeunload", onUnload);
    return () => window.removeEventListener("beforeunload", onUnload);
  }, [dirty]);
  if (blocker.state !== "blocked") return null;
  return (
    <Dialog
      title="有未保存的修改"
      onClose={() => blocker.reset()}
      footer={
        <>
          <Button variant="primary" onClick={() => blocker.reset()}>
            留下继续编辑
          </Button>
          <Button variant="danger" onClick={() => blocker.proceed()}>
            放弃修改并离开
          </Button>
        </>
      }
    >
      <p>这篇档案有还没保存的修改，离开后会丢失。</p>
    </Dialog>
  );
}
