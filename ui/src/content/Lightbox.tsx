import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";

// An image over the whole window: fitted at first, natural size after a click on it
// (the overlay then scrolls); a click beside it or Escape closes it.
export function Lightbox({ src, onClose }: { src: string; onClose: () => void }) {
  const [zoomed, setZoomed] = useState(false);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const overlay = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    overlay.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        closeRef.current();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      previous?.focus?.();
    };
  }, []);
  return createPortal(
    <div
      ref={overlay}
      className={zoomed ? "ts-lightbox zoomed" : "ts-lightbox"}
      role="dialog"
      aria-modal="true"
      aria-label="图片预览"
      tabIndex={-1}
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <img src={src} alt="" onClick={() => setZoomed((z) => !z)} />
    </div>,
    document.body,
  );
}
