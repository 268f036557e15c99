import { Button, Dialog } from "../kit";

// Stands in for the create-page dialog (material in, a compiled page out) until it is
// part of the application; it offers the hand-written page instead.
export function CreatePagePlaceholder({ onClose, onWriteByHand }: { onClose: () => void; onWriteByHand: () => void }) {
  return (
    <Dialog
      title="新建档案"
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>取消</Button>
          <Button variant="primary" onClick={onWriteByHand}>
            手动新建
          </Button>
        </>
      }
    >
      <p className="dialog-text">由模型整理素材的新建对话框敬请期待。现在可以先手动写一篇档案。</p>
    </Dialog>
  );
}
