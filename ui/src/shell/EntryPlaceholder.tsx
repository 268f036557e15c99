import { useEffect, useState } from "react";
import { useParams } from "react-router-dom";
import { invoke, type PageRecord } from "../api/commands";
import { PageHeader } from "../kit";
import { errorText } from "../kit/errors";

interface MergeSource {
  sourceTitle?: string;
  keyPoints?: string[];
}

// Until the page view arrives: the page's title, text and merge sources, so that a new
// page can be opened and checked.
export function EntryPlaceholder() {
  const { slug = "" } = useParams();
  const [page, setPage] = useState<PageRecord | null | undefined>(undefined);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    setPage(undefined);
    invoke("store.readPageBySlug", { slug }).then(setPage, (e: unknown) => setError(errorText(e)));
  }, [slug]);
  if (error) return <p role="alert">{error}</p>;
  if (page === undefined) return <p className="muted">加载档案</p>;
  if (page === null) return <p role="alert">{"找不到 slug: " + slug}</p>;
  const content = page.content as { text?: string };
  const merges = (page.mergedFrom as MergeSource[]) ?? [];
  return (
    <article className="entry-preview" data-screen="/entry/:slug">
      <PageHeader title={String(page.title)} subtitle={(page.tags as string[]).map((t) => "#" + t).join(" ")} />
      <p className="entry-body">{content.text ?? ""}</p>
      {merges.length > 0 && (
        <section aria-labelledby="merge-sources">
          <h2 id="merge-sources">{"合并来源 · " + merges.length + " 篇"}</h2>
          <ul className="entry-merges">
            {merges.map((m, i) => (
              <li key={i}>
                <strong>{m.sourceTitle}</strong>
                <ol>
                  {(m.keyPoints ?? []).map((k, j) => (
                    <li key={j}>{k}</li>
                  ))}
                </ol>
              </li>
            ))}
          </ul>
        </section>
      )}
    </article>
  );
}
