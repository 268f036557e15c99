import { invoke } from "../api/commands";
import { errorText, type Notice } from "../kit";

// After a hand edit is saved, the model refreshes what it derives from the page (types,
// summary, tags) in the background; the saved body and title never wait for it, and its
// failure leaves them as saved.

export interface EditMetadataRefresh {
  id: string;
  // The slug the page had when the save read it.
  slug: string;
  // The tags as the person typed them.
  tags: string[];
  // The page's types before the save.
  prevPageTypes: string[];
}

// The one place a saved hand edit asks for the background re-compile; the outcome is a
// notice, since the person has already moved on to the page.
export function refreshMetadataAfterEdit(request: EditMetadataRefresh, notify: (notice: Notice) => void): void {
  const failed = (message: string) => {
    console.error("[EntryEditor] background LLM update failed:", message);
    notify({ kind: "error", title: "LLM 元数据更新失败：" + (message || "未知错误"), description: "本地内容已保存，可稍后手动重新保存。" });
  };
  invoke("llm.recompileAfterEdit", {
    pageId: request.id,
    previousSlug: request.slug,
    previousPageTypes: request.prevPageTypes,
    typedTags: request.tags,
  }).then(
    (result) => (result.ok ? notify({ kind: "success", title: "已更新档案元数据" }) : failed(result.message)),
    (error: unknown) => failed(errorText(error)),
  );
}
