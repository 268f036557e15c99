import { useCallback, useEffect, useRef, useState } from "react";
import { Link, useOutletContext } from "react-router-dom";
import { invoke, onEvent, type ResultOf } from "../api/commands";
import { asTextList } from "../api/values";
import { Badge, Button, EmptyState, FormMessage, Spinner, errorText } from "../kit";
import { runAction, type ActionEnv } from "./actions";
import { TypePills, usePageTypes } from "./TypePills";
import "./home.css";
import { entryAddress } from "./addresses";

type HomeList = ResultOf<"shell.listHomePages">;

// The home screen: a welcome, and the most recent pages with a filter by page type.
export function HomeScreen() {
  const types = usePageTypes();
  // The main layout's actions: the import button does what the sidebar's does.
  const env = useOutletContext<ActionEnv>();
  const [filter, setFilter] = useState<string | null>(null);
  // The list with the filter it answers: after a chip is pressed the earlier answer must
  // not be shown as the new filter's (its empty state would say the wrong thing).
  const [answer, setAnswer] = useState<{ filter: string | null; list: HomeList } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const request = useRef(0);

  const load = useCallback((pageType: string | null) => {
    const mine = ++request.current;
    invoke("shell.listHomePages", pageType ? { pageType } : {}).then(
      (r) => {
        if (mine !== request.current) return;
        setAnswer({ filter: pageType, list: r });
        setError(null);
      },
      (e: unknown) => mine === request.current && setError(errorText(e)),
    );
  }, []);

  useEffect(() => load(filter), [filter, load]);
  useEffect(() => onEvent((e) => e.name === "pages-changed" && load(filter)), [filter, load]);

  const list = answer && answer.filter === filter ? answer.list : null;
  const filterLabel = filter ? (types.find((t) => t.type === filter)?.label ?? filter) : "";
  return (
    <div className="home" data-screen="/">
      <header className="home-hero">
        <Badge>桌面版 · local-first</Badge>
        <h1>
          欢迎来到你的
          <br />
          <span className="home-accent">档案柜</span>。
        </h1>
        <p className="muted">所有档案都在你的设备上，云端只留加密备份。 点左侧「新建」打造第一份档案，把碎片化的知识装进档案柜。</p>
      </header>

      <section className="home-recent" aria-labelledby="home-recent-title">
        <div className="home-recent-head">
          <h2 id="home-recent-title">最近档案</h2>
          {list && (
            <span className="home-count" data-testid="home-count">
              {filter ? `${list.matched} / ${list.total}` : `共 ${list.total}`}
            </span>
          )}
        </div>
        <div className="home-chips" role="group" aria-label="按分类筛选">
          <button type="button" className="home-chip" aria-pressed={filter === null} onClick={() => setFilter(null)}>
            全部
          </button>
          {types.map((t) => (
            <button key={t.type} type="button" className="home-chip" aria-pressed={filter === t.type} onClick={() => setFilter(t.type)}>
              {t.label}
            </button>
          ))}
        </div>
        {error && <FormMessage>{error}</FormMessage>}
        {!list && !error && (
          <div className="home-loading" role="status">
            <Spinner /> 加载档案
          </div>
        )}
        {list && list.cards.length === 0 && (
          <HomeEmpty list={list} filterLabel={filterLabel} filtered={filter !== null} onImport={() => runAction("import", env)} />
        )}
        {list && list.cards.length > 0 && (
          <ul className="home-cards">
            {list.cards.map(({ page, updatedLabel }) => {
              const tags = asTextList(page.tags).slice(0, 2);
              return (
                <li key={page.id}>
                  <Link to={entryAddress(page.slug)} className="home-card">
                    <span className="home-card-title">{page.title || "未命名"}</span>
                    <span className="home-card-types">
                      <TypePills types={asTextList(page.pageTypes)} />
                    </span>
                    {page.preview && <span className="home-card-preview">{page.preview}</span>}
                    <span className="home-card-foot">
                      <span className="home-card-tags">
                        {tags.map((t) => (
                          <span key={t}>#{t}</span>
                        ))}
                      </span>
                      <span className="home-card-time">{updatedLabel}</span>
                    </span>
                  </Link>
                </li>
              );
            })}
          </ul>
        )}
      </section>
    </div>
  );
}

function HomeEmpty({ list, filtered, filterLabel, onImport }: { list: HomeList; filtered: boolean; filterLabel: string; onImport: () => void }) {
  if (filtered && list.total > 0) {
    return <EmptyState title={`没有「${filterLabel}」分类的档案`}>切换 chip 筛选，或新建一份该分类的档案</EmptyState>;
  }
  if (list.livePages > 0) {
    return <EmptyState title="没有可显示的档案">已分类档案为 0。新建档案时 LLM 会自动给它归类</EmptyState>;
  }
  return (
    <EmptyState title="档案柜还是空的" action={<Button onClick={onImport}>从 Markdown / Obsidian 导入</Button>}>
      点左侧「新建」打造第一份档案；从 Obsidian / Notion 搬家的话,点下面直接导入
    </EmptyState>
  );
}
