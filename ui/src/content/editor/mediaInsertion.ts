// Images, PDFs and videos entering the page editor: from the toolbar's three buttons or a
// pasted image file. Choosing and storing belong to the media flows; this part places the
// embed at the cursor and reports what happened through the editor's status line.
import type Quill from "quill/core";
import { attachPdf, attachVideo, chooseImageFile, storeImageFile } from "../../media/attachments";
import { errorText } from "../../kit";
import { currentSelection } from "./editorSelection";

export type MediaKind = "image" | "pdf" | "video";

export interface InsertionStatus {
  // The line shown while an insertion runs ("正在插入图片…"), null when it ends.
  busy: (text: string | null) => void;
  // An outcome worth telling (the PDF's page count), and a failure's message.
  done: (text: string) => void;
  failed: (text: string) => void;
}

const RUNNING: Record<MediaKind, string> = { image: "正在插入图片…", pdf: "正在插入 PDF…", video: "正在插入视频…" };
const FAILED: Record<MediaKind, string> = { image: "插入图片失败", pdf: "插入 PDF 失败", video: "插入视频失败" };

// Where an embed goes: the cursor, or the end of the document when the editor has none
// (the picker took the focus away and the person had never clicked in).
function insertionPoint(quill: Quill): number {
  return currentSelection(quill)?.index ?? quill.getLength() - 1;
}

// One editor's insertions, one at a time: a second press while one runs is ignored.
export class MediaInserter {
  private running = false;

  constructor(
    private readonly quill: Quill,
    private readonly status: InsertionStatus,
  ) {}

  insert(kind: MediaKind): void {
    if (kind === "image") void this.run("image", async () => {
      const file = await chooseImageFile();
      if (file) await this.placeImage(file);
    });
    if (kind === "pdf") void this.run("pdf", async () => {
      const inserted = await attachPdf((text) => this.status.busy(text));
      if (!inserted) return;
      this.placeEmbed("pdf", inserted.embed);
      this.status.done(inserted.message);
    });
    if (kind === "video") void this.run("video", async () => {
      const inserted = await attachVideo((text) => this.status.busy(text));
      if (!inserted) return;
      this.placeEmbed("localVideo", inserted.embed);
      this.status.done(inserted.message);
    });
  }

  // A clipboard holding only files: its first image is inserted like a chosen one.
  pasteFiles(files: File[]): void {
    const image = files.find((f) => f.type.startsWith("image/")) ?? files[0];
    if (image) void this.run("image", () => this.placeImage(image), "粘贴图片失败");
  }

  private async placeImage(file: File): Promise<void> {
    this.status.busy(RUNNING.image);
    this.placeEmbed("image", await storeImageFile(file));
  }

  // The embed, then a line break, with the cursor on the new line: typing goes on below
  // the attachment, and a caret beside a card (which the browser puts on either side of
  // it) never decides where the next one goes.
  private placeEmbed(blot: string, value: unknown): void {
    const at = insertionPoint(this.quill);
    this.quill.insertEmbed(at, blot, value, "user");
    this.quill.insertText(at + 1, "\n", "user");
    this.quill.setSelection(at + 2, 0, "user");
  }

  private async run(kind: MediaKind, work: () => Promise<void>, failure = FAILED[kind]): Promise<void> {
    if (this.running) return;
    this.running = true;
    try {
      await work();
    } catch (e) {
      this.status.failed(errorText(e) || failure);
    } finally {
      this.running = false;
      this.status.busy(null);
    }
  }
}
