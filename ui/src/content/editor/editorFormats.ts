// The document formats of the page editor, registered in a registry of its own (so other
// editors in the interface are unaffected): the block and inline formats of the page
// body, links that keep page links (wikilink://) and heading links (anchor://), library
// images shown through the local-file address, and the editor's element forms of the
// embeds (external video links, PDF and video attachments).
import Quill, { Parchment } from "quill/core";
import Block from "quill/blots/block";
import Break from "quill/blots/break";
import Cursor from "quill/blots/cursor";
import Embed from "quill/blots/embed";
import Inline from "quill/blots/inline";
import Scroll from "quill/blots/scroll";
import TextBlot from "quill/blots/text";
import Blockquote from "quill/formats/blockquote";
import Bold from "quill/formats/bold";
import CodeBlock, { Code } from "quill/formats/code";
import Header from "quill/formats/header";
import Italic from "quill/formats/italic";
import QuillLink from "quill/formats/link";
import List from "quill/formats/list";
import Strike from "quill/formats/strike";
import Underline from "quill/formats/underline";
import { invoke } from "../../api/commands";

export const EDITOR_FORMATS = [
  "header", "list", "blockquote", "code-block", "bold", "italic", "underline", "strike", "code", "link",
  "image", "video", "pdf", "localVideo",
];

const LOCAL_LINK_PREFIXES = ["wikilink://", "anchor://"];

// Page and heading links pass as they are; every other target through the editor's
// scheme filter (http, https, mailto, tel, sms; anything else becomes about:blank).
class PageLink extends QuillLink {
  static sanitize(url: string): string {
    if (LOCAL_LINK_PREFIXES.some((p) => url.startsWith(p))) return url;
    return super.sanitize(url);
  }
}

// The address an image value loads from in the editor: library references through the
// local-file address (the server refuses any name that is not a media file), web and
// in-memory images as they are, anything else not at all.
export function editorImageSource(value: string): string {
  if (value.startsWith("media/")) return "/media/" + encodeURIComponent(value.slice("media/".length));
  return /^(https?:|data:image\/|blob:)/i.test(value) ? value : "";
}

const SIZE_ATTRIBUTES = ["width", "height"];

class LibraryImage extends Parchment.EmbedBlot {
  static blotName = "image";
  static tagName = "IMG";

  static create(value: unknown): Node {
    const node = super.create(value) as HTMLImageElement;
    // What the picture shows is the writer's to describe in the text around it.
    node.setAttribute("alt", "");
    if (typeof value === "string") {
      const src = editorImageSource(value);
      if (src) node.setAttribute("src", src);
      if (value.startsWith("media/")) node.setAttribute("data-relative-path", value);
      else node.setAttribute("data-value", value);
    }
    return node;
  }

  static value(node: HTMLElement): string {
    return node.getAttribute("data-relative-path") ?? node.getAttribute("data-value") ?? node.getAttribute("src") ?? "";
  }

  static formats(node: HTMLElement): Record<string, string> {
    const out: Record<string, string> = {};
    for (const a of SIZE_ATTRIBUTES) {
      const v = node.getAttribute(a);
      if (v) out[a] = v;
    }
    return out;
  }

  format(name: string, value: unknown): void {
    if (!SIZE_ATTRIBUTES.includes(name)) return;
    if (typeof value === "string" && value) (this.domNode as HTMLElement).setAttribute(name, value);
    else (this.domNode as HTMLElement).removeAttribute(name);
  }
}

// An external video link: shown as its address, never loaded in the editor.
class VideoLink extends Embed {
  static blotName = "video";
  static tagName = "SPAN";
  static className = "ts-ed-video";

  static create(value: unknown): Node {
    const node = super.create(value) as HTMLElement;
    const url = typeof value === "string" ? value : "";
    node.setAttribute("data-url", url);
    node.textContent = url;
    return node;
  }

  static value(node: HTMLElement): string {
    return node.getAttribute("data-url") ?? "";
  }
}

type AttachmentValue = Record<string, unknown>;

// A chip for an attachment: the kind ("PDF" or "视频") and a label the core words, filled
// in when it answers. The value lives in data attributes (and, for a PDF, its extracted
// text in a hidden child, so that it survives editing).
function attachmentNode(node: HTMLElement, fields: Array<[string, unknown]>): void {
  node.setAttribute("contenteditable", "false");
  for (const [name, v] of fields) {
    if (v === undefined || v === null) continue;
    node.setAttribute(`data-${name}`, String(v));
  }
}

function numberAttribute(node: HTMLElement, name: string): number | undefined {
  const raw = node.getAttribute(`data-${name}`);
  if (raw === null || raw.trim() === "") return undefined;
  const n = Number(raw);
  return Number.isFinite(n) ? n : undefined;
}

function flagAttribute(node: HTMLElement, name: string): boolean | undefined {
  const raw = node.getAttribute(`data-${name}`);
  return raw === null ? undefined : raw === "true";
}

function setLabelWhenKnown(node: HTMLElement, label: Promise<string>, fallback: string): void {
  node.setAttribute("data-label", fallback);
  label.then(
    (text) => text && node.setAttribute("data-label", text),
    () => undefined,
  );
}

class PdfAttachment extends Embed {
  static blotName = "pdf";
  static tagName = "TS-PDF";

  static create(value: unknown): Node {
    const node = super.create(value) as HTMLElement;
    const v = (typeof value === "object" && value !== null ? value : {}) as AttachmentValue;
    const path = typeof v.path === "string" ? v.path : "";
    attachmentNode(node, [["path", path], ["pages", v.pdfPages], ["bytes", v.pdfBytes], ["scannable", v.pdfScannable], ["truncated", v.pdfTruncated], ["name", v.name]]);
    if (typeof v.pdfText === "string") {
      const text = document.createElement("span");
      text.className = "ts-pdf-text";
      text.hidden = true;
      text.textContent = v.pdfText;
      node.appendChild(text);
    }
    setLabelWhenKnown(node, invoke("content.pdfEditorLabel", { value: v }), path.split("/").pop() ?? path);
    return node;
  }

  static value(node: HTMLElement): AttachmentValue {
    const path = node.getAttribute("data-path") ?? "";
    if (!path) return {};
    const out: AttachmentValue = { path };
    const text = node.querySelector(".ts-pdf-text")?.textContent;
    if (text) out.pdfText = text;
    const pages = numberAttribute(node, "pages");
    if (pages !== undefined) out.pdfPages = pages;
    const bytes = numberAttribute(node, "bytes");
    if (bytes !== undefined) out.pdfBytes = bytes;
    const scannable = flagAttribute(node, "scannable");
    if (scannable !== undefined) out.pdfScannable = scannable;
    const truncated = flagAttribute(node, "truncated");
    if (truncated !== undefined) out.pdfTruncated = truncated;
    const name = node.getAttribute("data-name");
    if (name) out.name = name;
    return out;
  }
}

class VideoAttachment extends Embed {
  static blotName = "localVideo";
  static tagName = "TS-VIDEO";

  static create(value: unknown): Node {
    const node = super.create(value) as HTMLElement;
    const v = (typeof value === "object" && value !== null ? value : {}) as AttachmentValue;
    const path = typeof v.path === "string" ? v.path : "";
    attachmentNode(node, [["path", path], ["bytes", v.videoBytes], ["duration", v.videoDurationSec], ["name", v.name]]);
    setLabelWhenKnown(node, invoke("content.videoEditorLabel", { value: v }), path.split("/").pop() ?? path);
    return node;
  }

  static value(node: HTMLElement): AttachmentValue {
    const path = node.getAttribute("data-path") ?? "";
    if (!path) return {};
    const out: AttachmentValue = { path };
    const bytes = numberAttribute(node, "bytes");
    if (bytes !== undefined) out.videoBytes = bytes;
    const duration = numberAttribute(node, "duration");
    if (duration !== undefined) out.videoDurationSec = duration;
    const name = node.getAttribute("data-name");
    if (name) out.name = name;
    return out;
  }
}

let registry: Parchment.Registry | null = null;

// The registry the page editor's Quill instances use.
export function editorRegistry(): Parchment.Registry {
  if (registry) return registry;
  const r = new Parchment.Registry();
  // The blots every Quill document is made of (the abstract ones are never registered).
  r.register(Scroll, Block, Break, Cursor, Inline, TextBlot);
  r.register(Header, List, Blockquote, CodeBlock, Bold, Italic, Underline, Strike, Code);
  r.register(PageLink, LibraryImage, VideoLink, PdfAttachment, VideoAttachment);
  // Lists and code blocks live in containers of their own.
  r.register(...([(List as unknown as { requiredContainer?: unknown }).requiredContainer, (CodeBlock as unknown as { requiredContainer?: unknown }).requiredContainer].filter(Boolean) as Parameters<Parchment.Registry["register"]>));
  registry = r;
  return r;
}

export { Quill };
