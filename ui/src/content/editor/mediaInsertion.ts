// Images, PDFs and videos enter a page through the library's media folder (copies named
// by content hash, the PDF's text taken out, size limits). That work belongs to the media
// subsystem, which this build does not have yet: every way in (the toolbar's three
// buttons, a pasted image file) comes here, and until then the editor says so in its
// banner instead of inserting anything.
export type MediaKind = "image" | "pdf" | "video";

const WHAT: Record<MediaKind, string> = { image: "插入图片", pdf: "插入 PDF", video: "插入视频" };

// The banner text for an insertion that cannot run.
export function mediaInsertionUnavailable(kind: MediaKind): string {
  return `「${WHAT[kind]}」还在开发中。`;
}
