import { invoke, type PdfEmbedValue, type VideoEmbedValue } from "../api/commands";
import { CommandError } from "../api/transport";
import { followJob } from "./followJob";

// The editor's attachment insertions, up to the embed value: choosing the file (the
// native dialog where there is one, else the page's own file chooser), storing it through
// the core, the texts the editor shows, and the usage events. Inserting the embed into
// the document is the editor's part.

const MB = 1024 * 1024;
const round2 = (n: number) => Math.round(n * 100) / 100;

async function base64Of(file: File): Promise<string> {
  const bytes = new Uint8Array(await file.arrayBuffer());
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

// The page's own chooser, for front ends without native dialogs; null when cancelled.
function chooseInPage(accept: string): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = accept;
    input.addEventListener("change", () => resolve(input.files?.[0] ?? null), { once: true });
    input.addEventListener("cancel", () => resolve(null), { once: true });
    input.click();
  });
}

// An image chosen or pasted: checked and stored by the core (type, 20 MB, content); its
// reference, or the core's message as the error.
export async function storeImageFile(file: File): Promise<string> {
  const { path } = await invoke("media.insertImage", { base64: await base64Of(file), mediaType: file.type, fileName: file.name });
  return path;
}

export interface PdfInsertion {
  embed: PdfEmbedValue;
  message: string;
}

// "正在插入 PDF…" while saving, "正在读取文字…" while extracting (reported through
// `onStage`); null when the user cancelled.
export async function attachPdf(onStage: (text: string) => void): Promise<PdfInsertion | null> {
  let args: { path?: string; base64?: string; name?: string };
  if (await invoke("media.nativePickers")) {
    const path = await invoke("media.pickPdf");
    if (!path) return null;
    args = { path };
  } else {
    const file = await chooseInPage("application/pdf,.pdf");
    if (!file) return null;
    args = { base64: await base64Of(file), name: file.name };
  }
  onStage("正在插入 PDF…");
  const { jobId } = await invoke("media.savePdfAttachment", args);
  const status = await followJob(jobId, (p) => {
    if (p.stage === "extracting") onStage("正在读取文字…");
  });
  if (status.state !== "done") {
    const error = status.error as { name?: string; message?: string } | undefined;
    throw new CommandError({ name: error?.name ?? "Error", message: error?.message || "插入 PDF 失败" });
  }
  const result = status.result as { embed: PdfEmbedValue; extractOk: boolean; extractError: string | null };
  const pages = result.embed.pdfPages ?? 0;
  void invoke("account.track", {
    event: "pdf.attach",
    props: { pages, scannable: result.embed.pdfScannable, extracted: Boolean(result.embed.pdfText), sizeMB: round2((result.embed.pdfBytes ?? 0) / MB) },
  });
  const message = !result.extractOk
    ? `已插入,但读取文字失败(${result.extractError || "未知原因"})—— 仍可用系统阅读器打开`
    : result.embed.pdfScannable
      ? `已插入:${pages} 页,内容可搜索`
      : `已插入:${pages} 页,但这是扫描件,搜不到里面的文字`;
  return { embed: result.embed, message };
}

// The duration a media element reads from the file's metadata: finite positive seconds,
// else null; gives up after 5 seconds.
function probeDuration(url: string): Promise<number | null> {
  return new Promise((resolve) => {
    const video = document.createElement("video");
    const done = (d: number | null) => {
      clearTimeout(timer);
      video.removeAttribute("src");
      resolve(d);
    };
    const timer = setTimeout(() => done(null), 5000);
    video.preload = "metadata";
    video.onloadedmetadata = () => done(Number.isFinite(video.duration) && video.duration > 0 ? video.duration : null);
    video.onerror = () => done(null);
    video.src = url;
  });
}

// "正在插入视频…" is the editor's while this runs; null when the user cancelled.
export async function attachVideo(): Promise<{ embed: VideoEmbedValue; message: string } | null> {
  let saved;
  if (await invoke("media.nativePickers")) {
    const path = await invoke("media.pickVideo");
    if (!path) return null;
    saved = await invoke("media.saveVideoAttachment", { path });
  } else {
    const file = await chooseInPage("video/mp4,video/webm,video/quicktime,.mp4,.webm,.mov");
    if (!file) return null;
    const dot = file.name.lastIndexOf(".");
    saved = await invoke("media.saveVideoAttachment", {
      base64: await base64Of(file),
      extension: dot >= 0 ? file.name.slice(dot + 1).toLowerCase() : "",
      name: file.name,
    });
  }
  const url = await invoke("content.resolveImageUrl", { value: saved.path });
  const duration = url ? await probeDuration(url) : null;
  const embed: VideoEmbedValue = duration ? { ...saved.embed, videoDurationSec: Math.round(duration) } : saved.embed;
  void invoke("account.track", {
    event: "video.attach",
    props: { sizeMB: round2((embed.videoBytes ?? 0) / MB), durationSec: embed.videoDurationSec ?? 0 },
  });
  return { embed, message: "已插入视频 —— 保存后在详情页可播放" };
}
