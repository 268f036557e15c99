import { useCallback, useEffect, useRef, useState } from "react";
import { Link, useLocation, useNavigate, useNavigationType, useParams } from "react-router-dom";
import { invoke, onEvent, type PageView, type RelatedForPage } from "../api/commands";
import { asText, asTextList } from "../api/values";
import { Button, ConfirmDialog, EmptyState, Spinner, errorText } from "../kit";
import { PageReader } from "../content/PageReader";
import { AnnotationSection } from "../shell/AnnotationSection";
import { recalledScroll, rememberScroll, scrollerOf } from "../shell/scrollMemory";
import { EntryHeader } from "./EntryHeader";
import { DeleteDialog } from "./DeleteDialog";
import { MergedAwayView } from "./MergedAwayView";
import { MergeSourcesSection, MergedIntoSection } from "./MergeSections";
import { PageRemovalProgress, type Removal } from "./PageRemovalProgress";
import { RelationsSection } from "./RelationsSection";
import { UnresolvedSection } from "./UnresolvedSection";
import "./entry.css";
import { entryAddress } from "../shell/addresses";

type Loaded = { kind: "loading" } | { kind: "error"; message: string } | { kind: "view"; view: PageView };

const RELOADING_REASONS = new Set(["merged", "restored", "updated"]);

// The page view at "/entry/:slug": a page with its relations, merges and annotations.
export function EntryView() {
  const { slug = "" } = useParams();
  const location = useLocation();
  const navigationType = useNavigationType();
  const navigate = useNavigate();
  const [loaded, setLoaded] = useState<Loaded>({ kind: "loading" });
  const [related, setRelated] = useState<RelatedForPage | null>(null);
  const [deleting, setDeleting] = useState(false);
  const [removal, setRemoval] = useState<Removal | null>(null);
  const [missing, setMissing] = useState<{ name: string; target: string } | null>(null);
  const [creating, setCreating] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const request = useRef(0);
  const recallTried = useRef<string | null>(null);

  const fail = useCallback((message: string) => setLoaded({ kind: "error", message: message || "加载失败" }), []);

  const loadPage = useCallback(() => {
    const mine = ++request.current;
    invoke("store.readPageView", { slug }).then(
      (view) => {
        if (mine !== request.current) return;
        if (view.state === "missing") fail("找不到 slug: " + slug);
        else setLoaded({ kind: "view", view });
      },
      (e: unknown) => mine === request.current && fail(errorText(e)),
    );
  }, [slug, fail]);

  const loadRelated = useCallback(() => {
    invoke("store.getRelatedForPage", { slug }).then(setRelated, () =>
      setRelated({ outgoing: [], incoming: [], mergedFrom: [], mergedInto: [], unresolved: [] }),
    );
  }, [slug]);

  useEffect(() => {
    setLoaded({ kind: "loading" });
    setRelated(null);
    recallTried.current = null;
    loadPage();
    loadRelated();
  }, [loadPage, loadRelated]);

  const page = loaded.kind === "view" ? loaded.view.page : undefined;
  const pageId = asText(page?.id);

  useEffect(
    () =>
      onEvent((e) => {
        if (e.name !== "pages-changed" || !RELOADING_REASONS.has(e.payload.reason)) return;
        loadRelated();
        if (e.payload.pageId && e.payload.pageId === pageId) loadPage();
      }),
    [loadRelated, loadPage, pageId],
  );

  // A page that absorbed others but has no relation of its own gets one recall attempt
  // per load.
  useEffect(() => {
    if (!related || !pageId || recallTried.current === pageId) return;
    if (related.mergedFrom.length === 0 || related.outgoing.length > 0 || related.incoming.length > 0) return;
    recallTried.current = pageId;
    invoke("store.ensureRelationsForOrphan", { pageId }).then(
      (r) => r.added > 0 && loadRelated(),
      (e: unknown) => console.error("[EntryDetail] 孤立 page 补召回失败：", e),
    );
  }, [related, pageId, loadRelated]);

  // Back to a page shows it where it was left; a page opened anew starts at the top.
  useEffect(() => {
    if (loaded.kind !== "view") return undefined;
    const scroller = scrollerOf(root.current);
    const saved = recalledScroll(location.key);
    scroller.scrollTop = navigationType === "POP" && saved !== undefined ? saved : 0;
    const onScroll = () => rememberScroll(location.key, scroller.scrollTop);
    scroller.addEventListener("scroll", onScroll, { passive: true });
    return () => scroller.removeEventListener("scroll", onScroll);
    // Only once the page is there to scroll.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [loaded.kind, location.key]);

  const onWikilink = useCallback(
    async (target: string, text: string) => {
      try {
        const where = await invoke("store.resolveWikilinkTarget", { target, text, currentPageId: pageId || undefined });
        if (where.slug) navigate(entryAddress(where.slug));
        else setMissing({ name: where.name, target });
      } catch (e) {
        fail(errorText(e));
      }
    },
    [navigate, pageId, fail],
  );

  const createMissing = async () => {
    if (!missing) return;
    setCreating(true);
    try {
      const created = await invoke("store.createPageForLink", { fromPageId: pageId, name: missing.name, linkTarget: missing.target });
      setMissing(null);
      navigate(entryAddress(asText(created.slug)));
    } catch (e) {
      setMissing(null);
      fail(errorText(e) || "创建失败");
    } finally {
      setCreating(false);
    }
  };

  if (!slug) {
    return (
      <div className="entry" data-screen="/entry/:slug">
        <EmptyState title="选择一份档案开始">从左侧列表选择，或点上方「新建」打造一份新档案</EmptyState>
      </div>
    );
  }
  if (loaded.kind === "loading") {
    return (
      <div className="entry entry-loading" role="status" data-screen="/entry/:slug">
        <Spinner /> 加载档案
      </div>
    );
  }
  if (loaded.kind === "error") {
    return (
      <div className="entry" data-screen="/entry/:slug">
        <EmptyState
          title="档案不存在"
          action={
            <Link to="/" className="k-button primary">
              返回首页
            </Link>
          }
        >
          {loaded.message}
        </EmptyState>
      </div>
    );
  }
  const { view } = loaded;
  if (view.state === "merged-away" && view.page) return <MergedAwayView page={view.page} bodyHtml={view.bodyHtml ?? ""} />;
  if (!view.page) return null;
  const title = asText(view.page.title) || "未命名";
  return (
    <article className="entry" ref={root} data-screen="/entry/:slug">
      <EntryHeader page={view.page} types={asTextList(view.effectiveTypes)} group={view.group ?? null} onDelete={() => setDeleting(true)} />
      <PageReader html={view.bodyHtml ?? ""} onWikilink={onWikilink} />
      <AnnotationSection pageId={pageId} annotations={view.page.annotations} onDeleted={loadPage} />
      {related && (
        <>
          <MergedIntoSection records={related.mergedInto} onChanged={loadPage} onFailed={fail} />
          <UnresolvedSection pageId={pageId} unresolved={related.unresolved} onChanged={loadRelated} />
          <RelationsSection related={related} onChanged={loadRelated} onFailed={fail} />
          <MergeSourcesSection
            records={related.mergedFrom}
            onChanged={() => {
              loadPage();
              loadRelated();
            }}
            onFailed={fail}
          />
        </>
      )}
      <div className="entry-footer">
        <Button small onClick={() => navigate(`/graph?focus=${encodeURIComponent(asText(view.page?.slug))}&depth=2`)}>
          在图谱中查看
        </Button>
        <span className="entry-note">看这篇在知识网络里的位置(2 跳内)</span>
      </div>
      {deleting && (
        <DeleteDialog
          pageId={pageId}
          title={title}
          onClose={() => setDeleting(false)}
          onMerge={(target) => {
            setDeleting(false);
            setRemoval({ kind: "merge", target });
          }}
          onTrash={() => {
            setDeleting(false);
            setRemoval({ kind: "trash" });
          }}
        />
      )}
      {removal && <PageRemovalProgress pageId={pageId} removal={removal} onDone={(to) => navigate(to)} />}
      {missing && (
        <ConfirmDialog
          title={`档案「${missing.name}」不存在`}
          confirmLabel="创建"
          busyLabel="处理中…"
          busy={creating}
          onConfirm={createMissing}
          onCancel={() => setMissing(null)}
        >
          <p>是否创建这篇档案?创建后当前页会自动建立指向它的双向链接。</p>
        </ConfirmDialog>
      )}
    </article>
  );
}

