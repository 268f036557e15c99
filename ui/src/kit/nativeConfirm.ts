import { invoke } from "../api/commands";
import { transport } from "../api/transport";

// A confirmation that needs no layout of its own: the host's native message box with
// "确定" and "取消", or the browser's own when there is no host (browser mode).
export async function confirmNative(message: string): Promise<boolean> {
  if (transport().kind === "desktop") {
    try {
      return (await invoke("host.message", { message, kind: "warning", buttons: ["确定", "取消"] })) === "确定";
    } catch {
      // No native dialogs after all: fall through to the browser's.
    }
  }
  return window.confirm(message);
}
