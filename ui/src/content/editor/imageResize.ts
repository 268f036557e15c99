// Resizing images in the editor: while the selection is on an image (a selection starting
// at it, or the cursor right before or after it), four corner handles sit over the
// visible part of the image; dragging one sets the image's width and height.
import Quill from "quill/core";
import { currentSelection } from "./editorSelection";

const MIN_WIDTH = 50;
const CORNERS = ["nw", "ne", "sw", "se"] as const;
type Corner = (typeof CORNERS)[number];

interface Target {
  index: number;
  img: HTMLImageElement;
}

// The new width for a drag from a corner: the start width plus the larger of the two
// movements, each counted positive away from the image (so the left handles grow the
// image when dragged to the left), never below 50 pixels.
export function resizedWidth(startWidth: number, dx: number, dy: number, corner: Corner): number {
  const horizontal = corner.endsWith("w") ? -dx : dx;
  const vertical = corner.startsWith("n") ? -dy : dy;
  const movement = Math.abs(horizontal) >= Math.abs(vertical) ? horizontal : vertical;
  return Math.max(MIN_WIDTH, Math.round(startWidth + movement));
}

export class ImageResizer {
  private readonly overlay: HTMLDivElement;
  private target: Target | null = null;
  private frame = 0;
  private pending: { width: number; height: number } | null = null;
  private applyFrame = 0;
  private readonly disposers: Array<() => void> = [];

  constructor(
    private readonly quill: Quill,
    private readonly wrapper: HTMLElement,
    // The element the handles must stay below (the sticky toolbar).
    private readonly toolbar: () => HTMLElement | null,
  ) {
    this.overlay = document.createElement("div");
    this.overlay.className = "image-resize";
    this.overlay.hidden = true;
    for (const corner of CORNERS) {
      const handle = document.createElement("span");
      handle.className = `image-resize-handle ${corner}`;
      handle.setAttribute("aria-hidden", "true");
      handle.addEventListener("pointerdown", (e) => this.startDrag(e, corner));
      this.overlay.appendChild(handle);
    }
    wrapper.appendChild(this.overlay);

    const onChange = () => this.follow();
    quill.on("editor-change", onChange);
    this.disposers.push(() => quill.off("editor-change", onChange));
    const onClick = (e: MouseEvent) => {
      const img = e.target instanceof HTMLImageElement ? e.target : null;
      if (!img || !quill.root.contains(img)) return;
      const blot = Quill.find(img);
      if (!blot || blot instanceof Quill) return;
      quill.setSelection(quill.getIndex(blot), 1, "user");
    };
    quill.root.addEventListener("click", onClick);
    this.disposers.push(() => quill.root.removeEventListener("click", onClick));
  }

  destroy(): void {
    cancelAnimationFrame(this.frame);
    cancelAnimationFrame(this.applyFrame);
    for (const d of this.disposers) d();
    this.overlay.remove();
  }

  private imageAt(index: number): HTMLImageElement | null {
    if (index < 0) return null;
    const op = this.quill.getContents(index, 1).ops[0];
    if (!op || typeof op.insert !== "object" || op.insert === null || !("image" in op.insert)) return null;
    const [leaf] = this.quill.getLeaf(index + 1);
    const node = leaf?.domNode;
    return node instanceof HTMLImageElement ? node : null;
  }

  private follow(): void {
    const range = currentSelection(this.quill);
    let target: Target | null = null;
    if (range) {
      const candidates = range.length > 0 ? [range.index] : [range.index, range.index - 1];
      for (const index of candidates) {
        const img = this.imageAt(index);
        if (img) {
          target = { index, img };
          break;
        }
      }
    }
    this.target = target;
    if (target) this.track();
    else this.overlay.hidden = true;
  }

  // Tracks the image on every frame while it is selected (it moves as the page scrolls
  // and the text around it changes).
  private track(): void {
    cancelAnimationFrame(this.frame);
    const step = () => {
      if (!this.target || !this.target.img.isConnected) {
        this.overlay.hidden = true;
        return;
      }
      this.place(this.target.img);
      this.frame = requestAnimationFrame(step);
    };
    step();
  }

  private place(img: HTMLImageElement): void {
    const image = img.getBoundingClientRect();
    const editor = this.quill.root.getBoundingClientRect();
    const host = this.wrapper.getBoundingClientRect();
    const toolbarBottom = this.toolbar()?.getBoundingClientRect().bottom ?? -Infinity;
    const top = Math.max(image.top, editor.top, toolbarBottom);
    const bottom = Math.min(image.bottom, editor.bottom, window.innerHeight);
    const left = Math.max(image.left, editor.left);
    const right = Math.min(image.right, editor.right);
    if (bottom <= top || right <= left) {
      this.overlay.hidden = true;
      return;
    }
    this.overlay.hidden = false;
    this.overlay.style.top = `${top - host.top}px`;
    this.overlay.style.left = `${left - host.left}px`;
    this.overlay.style.width = `${right - left}px`;
    this.overlay.style.height = `${bottom - top}px`;
  }

  private startDrag(e: PointerEvent, corner: Corner): void {
    const target = this.target;
    if (!target) return;
    e.preventDefault();
    const handle = e.currentTarget as HTMLElement;
    handle.setPointerCapture(e.pointerId);
    const start = { x: e.clientX, y: e.clientY, width: target.img.getBoundingClientRect().width };
    const ratio =
      target.img.naturalWidth > 0 && target.img.naturalHeight > 0
        ? target.img.naturalWidth / target.img.naturalHeight
        : target.img.width > 0 && target.img.height > 0
          ? target.img.width / target.img.height
          : 1;
    const onMove = (m: PointerEvent) => {
      const width = resizedWidth(start.width, m.clientX - start.x, m.clientY - start.y, corner);
      this.pending = { width, height: Math.round(width / ratio) };
      if (!this.applyFrame) this.applyFrame = requestAnimationFrame(() => this.apply(target.index));
    };
    const onUp = () => {
      handle.removeEventListener("pointermove", onMove);
      handle.removeEventListener("pointerup", onUp);
      handle.removeEventListener("pointercancel", onUp);
    };
    handle.addEventListener("pointermove", onMove);
    handle.addEventListener("pointerup", onUp);
    handle.addEventListener("pointercancel", onUp);
  }

  private apply(index: number): void {
    this.applyFrame = 0;
    const size = this.pending;
    this.pending = null;
    if (!size) return;
    this.quill.formatText(index, 1, { width: `${size.width}px`, height: `${size.height}px` }, "user");
  }
}
