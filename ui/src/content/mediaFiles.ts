// Opening a library media file (a PDF or video of a page) outside the reader, and the
// address the reader loads it from. Paths come from page bodies, which are outside input:
// the core resolves them and refuses anything but a media file of the library.
import { invoke } from "../api/commands";
import { transport } from "../api/transport";
import { errorText } from "../kit";

// Files larger than this are not previewed in the page (their bytes would be read whole).
export const MAX_PDF_VIEW_BYTES = 20 * 1024 * 1024;

export class MediaPathError extends Error {}

// The local-file address of a media reference; throws MediaPathError for a reference
// that names no media file of the library.
export async function mediaUrl(reference: string, invalidMessage: string): Promise<string> {
  const url = await invoke("content.resolveImageUrl", { value: reference });
  if (!reference.startsWith("media/") || !url.startsWith("/media/")) throw new MediaPathError(invalidMessage);
  return url;
}

export interface OpenWithSystemTexts {
  invalid: string; // the reference names no media file
  missing: string; // the file is not in the library (moved, not synced yet)
}

// Hands the file to the system's default application. In the desktop window that is the
// host's opener; a browser tab has none, so the file opens in a new tab, where the
// browser shows it with its own viewer or player. Returns an error text, or null.
export async function openWithSystem(reference: string, texts: OpenWithSystemTexts): Promise<string | null> {
  const path = await invoke("content.mediaAbsPath", { reference }).catch(() => null);
  if (!path) return texts.invalid;
  try {
    if (!(await invoke("host.exists", { path }))) return texts.missing;
    if (transport().kind === "desktop") {
      await invoke("host.openPath", { path });
    } else {
      const url = await mediaUrl(reference, texts.invalid);
      window.open(url, "_blank", "noopener,noreferrer");
    }
    return null;
  } catch (e) {
    return "系统打开失败:" + errorText(e);
  }
}
