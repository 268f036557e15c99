import { useCallback, useEffect, useRef, useState } from "react";
import type { PDFDocumentProxy, RenderTask } from "pdfjs-dist";
import { useCommandResult } from "../api/useCommandResult";
import { Badge, Button, Spinner, errorText } from "../kit";
import { MAX_PDF_VIEW_BYTES, mediaUrl, openWithSystem } from "./mediaFiles";
import { loadPdfjs } from "./pdfjs";

export interface PdfMeta {
  pages: number;
  scannable: boolean;
  truncated: boolean;
  bytes: number;
}

type ViewerState = { kind: "loading" } | { kind: "ready" } | { kind: "fallback"; reason: string };

const ZOOM_MIN = 0.4;
const ZOOM_MAX = 4;
const ZOOM_STEP = 0.2;
const roundZoom = (z: number) => Math.round(z * 100) / 100;

// A library PDF shown in the page, one page at a time, loaded through the local-file
// address with pdf.js; a fallback card offers the system's reader when it cannot be shown.
export function PdfViewer({ path, meta }: { path: string; meta: PdfMeta }) {
  const tooLarge = meta.bytes > MAX_PDF_VIEW_BYTES;
  const name = useCommandResult("content.pdfDisplayName", { path }, path);
  const [state, setState] = useState<ViewerState>(tooLarge ? { kind: "fallback", reason: "" } : { kind: "loading" });
  const [pageCount, setPageCount] = useState<number>(meta.pages);
  const [pageNumber, setPageNumber] = useState(1);
  const [zoom, setZoom] = useState(1);
  const [openError, setOpenError] = useState<string | null>(null);
  const doc = useRef<PDFDocumentProxy | null>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const renderTask = useRef<RenderTask | null>(null);
  const closed = useRef(false);

  useEffect(() => {
    closed.current = false;
    if (tooLarge) return undefined;
    setState({ kind: "loading" });
    setPageNumber(1);
    setZoom(1);
    (async () => {
      try {
        const pdfjs = await loadPdfjs();
        const url = await mediaUrl(path, "文件路径不合法");
        const response = await fetch(url, { credentials: "same-origin" });
        if (!response.ok) throw new Error(`HTTP ${response.status}`);
        const data = new Uint8Array(await response.arrayBuffer());
        const opened = await pdfjs.getDocument({ data, isEvalSupported: false }).promise;
        if (closed.current) {
          void opened.destroy();
          return;
        }
        doc.current = opened;
        setPageCount(opened.numPages);
        setState({ kind: "ready" });
      } catch (e) {
        if (!closed.current) setState({ kind: "fallback", reason: errorText(e) });
      }
    })();
    return () => {
      closed.current = true;
      renderTask.current?.cancel();
      renderTask.current = null;
      void doc.current?.destroy();
      doc.current = null;
    };
  }, [path, tooLarge]);

  useEffect(() => {
    if (state.kind !== "ready" || !doc.current || !canvas.current) return;
    const target = canvas.current;
    let cancelled = false;
    (async () => {
      try {
        const page = await doc.current!.getPage(pageNumber);
        if (cancelled || closed.current) return;
        const ratio = window.devicePixelRatio || 1;
        const viewport = page.getViewport({ scale: zoom * ratio });
        const context = target.getContext("2d");
        if (!context) throw new Error("拿不到 canvas 2d 上下文");
        target.width = Math.floor(viewport.width);
        target.height = Math.floor(viewport.height);
        target.style.width = `${Math.floor(viewport.width / ratio)}px`;
        target.style.height = `${Math.floor(viewport.height / ratio)}px`;
        context.fillStyle = "#ffffff";
        context.fillRect(0, 0, target.width, target.height);
        renderTask.current?.cancel();
        const task = page.render({ canvasContext: context, canvas: target, viewport });
        renderTask.current = task;
        await task.promise;
      } catch (e) {
        if (cancelled || closed.current) return;
        if (e instanceof Error && e.name === "RenderingCancelledException") return;
        setState({ kind: "fallback", reason: "页面渲染失败:" + errorText(e) });
      }
    })();
    return () => {
      cancelled = true;
    };
  }, [state.kind, pageNumber, zoom]);

  const openSystem = useCallback(async () => {
    setOpenError(await openWithSystem(path, { invalid: "文件路径不合法,无法打开", missing: "文件已不在这个档案库里(可能换了存储位置)" }));
  }, [path]);

  const errorLine = openError && (
    <div className="ts-media-error" role="alert">
      <span>{openError}</span>
      <Button variant="ghost" small title="关闭" aria-label="关闭" onClick={() => setOpenError(null)}>
        ×
      </Button>
    </div>
  );

  if (state.kind === "fallback") {
    return <PdfFallback name={name} meta={meta} tooLarge={tooLarge} reason={state.reason} onOpen={openSystem} errorLine={errorLine} />;
  }
  if (state.kind === "loading") {
    return (
      <div className="ts-pdf-viewer loading" role="status">
        <Spinner /> 正在打开 PDF…
      </div>
    );
  }
  return (
    <div className="ts-pdf-viewer" aria-label={`PDF 预览：${name}`} role="region">
      <div className="ts-pdf-toolbar">
        <span className="ts-pdf-title">{name}</span>
        {!meta.scannable && (
          <span title="这份 PDF 是扫描件,没有文字层,搜不到里面的内容">
            <Badge>扫描件 · 搜不到文字</Badge>
          </span>
        )}
        <span className="ts-pdf-controls">
          <Button small aria-label="缩小" title="缩小" disabled={zoom <= ZOOM_MIN} onClick={() => setZoom((z) => Math.max(ZOOM_MIN, roundZoom(z - ZOOM_STEP)))}>
            −
          </Button>
          <span className="ts-pdf-zoom" aria-live="polite">
            {Math.round(zoom * 100)}%
          </span>
          <Button small aria-label="放大" title="放大" disabled={zoom >= ZOOM_MAX} onClick={() => setZoom((z) => Math.min(ZOOM_MAX, roundZoom(z + ZOOM_STEP)))}>
            +
          </Button>
          <Button small aria-label="上一页" disabled={pageNumber <= 1} onClick={() => setPageNumber((p) => Math.max(1, p - 1))}>
            ‹
          </Button>
          <span className="ts-pdf-page" aria-live="polite">
            {pageNumber} / {pageCount > 0 ? pageCount : "?"}
          </span>
          <Button small aria-label="下一页" disabled={pageCount > 0 && pageNumber >= pageCount} onClick={() => setPageNumber((p) => (pageCount > 0 ? Math.min(pageCount, p + 1) : p))}>
            ›
          </Button>
          <Button small title="用系统默认阅读器打开" onClick={openSystem}>
            打开
          </Button>
        </span>
      </div>
      {errorLine}
      <div className="ts-pdf-pagearea">
        <canvas ref={canvas} />
      </div>
    </div>
  );
}

function PdfFallback({ name, meta, tooLarge, reason, onOpen, errorLine }: { name: string; meta: PdfMeta; tooLarge: boolean; reason: string; onOpen: () => void; errorLine: React.ReactNode }) {
  const size = useCommandResult("content.formatPdfSize", { bytes: meta.bytes }, "");
  let line = (tooLarge ? "文件较大" : "内嵌预览不可用") + " · 用系统默认阅读器打开";
  if (meta.pages > 0) line += ` · 共 ${meta.pages} 页`;
  if (meta.bytes > 0 && size) line += ` · ${size}`;
  return (
    <div className="ts-pdf-fallback" role="region" aria-label={`PDF：${name}`}>
      <div className="ts-pdf-title">{name}</div>
      <div className="ts-pdf-line">{line}</div>
      {!tooLarge && reason && <div className="ts-pdf-reason">{reason}</div>}
      <Button small onClick={onOpen}>
        用系统应用打开
      </Button>
      {errorLine}
    </div>
  );
}
