import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { invoke } from "../api/commands";
import { Button } from "../kit";
import { Lightbox } from "./Lightbox";
import { PdfViewer, type PdfMeta } from "./PdfViewer";
import { VideoCard } from "./VideoCard";
import "./reader.css";
import { entryAddress } from "../shell/addresses";

export type WikilinkHandler = (target: string, text: string) => void;

interface OpenPdf {
  path: string;
  meta: PdfMeta;
}
interface OpenVideo {
  path: string;
  bytes: number;
  duration?: number;
}

const numberOr0 = (v: string | null) => {
  const n = Number(v);
  return v !== null && v.trim() !== "" && Number.isFinite(n) ? n : 0;
};

// Shows a page body. The HTML is the core's rendering (content.renderDelta): a fixed set of
// tags with escaped text and filtered links, so it is set as it is. Pass `html` when the
// caller has it already, or `delta` to have it rendered.
export function PageReader({ html, delta, onWikilink }: { html?: string; delta?: unknown; onWikilink?: WikilinkHandler }) {
  const navigate = useNavigate();
  const body = useRef<HTMLDivElement>(null);
  const [rendered, setRendered] = useState<string | null>(html ?? null);
  const [lightbox, setLightbox] = useState<string | null>(null);
  const [pdf, setPdf] = useState<OpenPdf | null>(null);
  const [video, setVideo] = useState<OpenVideo | null>(null);

  useEffect(() => {
    if (html !== undefined) {
      setRendered(html);
      return undefined;
    }
    let live = true;
    invoke("content.renderDelta", { delta }).then(
      (h) => live && setRendered(h),
      () => live && setRendered(""),
    );
    return () => {
      live = false;
    };
  }, [html, delta]);

  // The attachment cards are plain blocks in the rendered HTML; make them reachable and
  // operable from the keyboard like the buttons they act as.
  useLayoutEffect(() => {
    body.current?.querySelectorAll<HTMLElement>("[data-pdf-path], [data-video-path]").forEach((card) => {
      card.tabIndex = 0;
      card.setAttribute("role", "button");
    });
  }, [rendered]);

  const followWikilink = useCallback(
    (target: string, text: string) => {
      if (onWikilink) onWikilink(target, text);
      else navigate(entryAddress(target));
    },
    [navigate, onWikilink],
  );

  const activate = useCallback(
    (target: HTMLElement, event: { preventDefault: () => void }) => {
      const img = target.closest("img");
      if (img && !img.classList.contains("ts-inline-img")) {
        setLightbox(img.getAttribute("src") ?? "");
        return;
      }
      const link = target.closest("a");
      const href = link?.getAttribute("href") ?? "";
      if (link && href.startsWith("wikilink://")) {
        event.preventDefault();
        const wikiTarget = href.slice("wikilink://".length);
        if (!wikiTarget) return;
        followWikilink(wikiTarget, link.textContent || wikiTarget);
        return;
      }
      const pdfCard = target.closest<HTMLElement>("[data-pdf-path]");
      if (pdfCard) {
        event.preventDefault();
        setPdf({
          path: pdfCard.getAttribute("data-pdf-path") ?? "",
          meta: {
            bytes: numberOr0(pdfCard.getAttribute("data-pdf-bytes")),
            pages: numberOr0(pdfCard.getAttribute("data-pdf-pages")),
            scannable: pdfCard.getAttribute("data-pdf-scannable") === "true",
            truncated: pdfCard.getAttribute("data-pdf-truncated") === "true",
          },
        });
        return;
      }
      const videoCard = target.closest<HTMLElement>("[data-video-path]");
      if (videoCard) {
        event.preventDefault();
        const duration = numberOr0(videoCard.getAttribute("data-video-duration"));
        setVideo({
          path: videoCard.getAttribute("data-video-path") ?? "",
          bytes: numberOr0(videoCard.getAttribute("data-video-bytes")),
          duration: duration > 0 ? duration : undefined,
        });
        return;
      }
      if (link && href.startsWith("anchor://")) {
        event.preventDefault();
        const raw = href.slice("anchor://".length);
        let text = raw;
        try {
          text = decodeURIComponent(raw);
        } catch {
          text = raw;
        }
        if (!text) return;
        void invoke("content.headingId", { text }).then((id) => {
          const heading = Array.from(body.current?.querySelectorAll<HTMLElement>("h1[id], h2[id], h3[id]") ?? []).find((h) => h.id === id);
          heading?.scrollIntoView({ behavior: "smooth", block: "start" });
        });
      }
    },
    [followWikilink],
  );

  return (
    <div className="ts-reader">
      {rendered === "" ? (
        <p className="ts-reader-empty">（该档案暂无内容）</p>
      ) : (
        <div
          ref={body}
          className="ts-reader-body"
          data-testid="reader-body"
          onClick={(e) => activate(e.target as HTMLElement, e)}
          onKeyDown={(e) => {
            const el = e.target as HTMLElement;
            if ((e.key === "Enter" || e.key === " ") && (el.hasAttribute("data-pdf-path") || el.hasAttribute("data-video-path"))) activate(el, e);
          }}
          dangerouslySetInnerHTML={{ __html: rendered ?? "" }}
        />
      )}
      {pdf && (
        <div className="ts-reader-attachment">
          <PdfViewer key={pdf.path} path={pdf.path} meta={pdf.meta} />
          <Button small onClick={() => setPdf(null)}>
            收起预览
          </Button>
        </div>
      )}
      {video && (
        <div className="ts-reader-attachment">
          <VideoCard key={video.path} path={video.path} bytes={video.bytes} duration={video.duration} />
          <Button small onClick={() => setVideo(null)}>
            收起播放
          </Button>
        </div>
      )}
      {lightbox !== null && <Lightbox src={lightbox} onClose={() => setLightbox(null)} />}
    </div>
  );
}
