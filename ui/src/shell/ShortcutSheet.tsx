import { Button, Dialog } from "../kit";
import { activeShortcuts } from "./actions";

export function ShortcutSheet({ onClose }: { onClose: () => void }) {
  return (
    <Dialog title="快捷键" onClose={onClose} footer={<Button onClick={onClose}>关闭</Button>}>
      <table className="shortcut-table">
        <tbody>
          {activeShortcuts().map((s) => (
            <tr key={s.spec}>
              <th scope="row">{s.description}</th>
              <td>
                <kbd>{s.label}</kbd>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <p className="muted small">macOS 用 ⌘,Windows 用 Ctrl;编辑器内 ⌘Z 等编辑键不受影响。</p>
    </Dialog>
  );
}
