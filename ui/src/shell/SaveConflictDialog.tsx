import { Button, Dialog } from "../kit";

// Asked when a save finds that the page was saved elsewhere (another window) after this
// editor opened it: nothing is overwritten unless the person says so.
export function SaveConflictDialog({ version, onOverwrite, onSaveCopy, onCancel }: { version: number; onOverwrite: () => void; onSaveCopy: () => void; onCancel: () => void }) {
  return (
    <Dialog
      title="档案已在别处修改"
      onClose={onCancel}
      footer={
        <>
          <Button onClick={onCancel}>继续编辑</Button>
          <Button onClick={onSaveCopy}>另存为新档案</Button>
          <Button variant="danger" onClick={onOverwrite}>
            覆盖保存
          </Button>
        </>
      }
    >
      <p>你打开编辑器之后，这篇档案在别处保存过（现在是 v{version}）。</p>
      <p className="muted">「覆盖保存」会用你的内容替换那边的修改；「另存为新档案」两边都保留。</p>
    </Dialog>
  );
}
