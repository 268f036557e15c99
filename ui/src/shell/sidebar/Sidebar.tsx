import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { Link, useLocation, useNavigate } from "react-router-dom";
import { invoke, type PageHit, type PageOutline, type PageRecord, type PageTreeNode, type SearchResult } from "../../api/commands";
import { Button, EmptyState, Menu, Spinner, errorText, useNotices } from "../../kit";
import { PageDeleteDialog } from "../../store/PageDeleteDialog";
import { actionById, runAction, type ActionEnv } from "../actions";
import { ADDRESS, activeSlugOf, entryAddress, type SearchHitState } from "../addresses";
import { ThemeToggle } from "../ThemeToggle";
import { AccountChip } from "./AccountChip";
import { useDropTargets, type Dragged } from "./dragAndDrop";
import { GroupDeleteDialog } from "./GroupDeleteDialog";
import { GroupDialog, type GroupDialogMode } from "./GroupDialog";
import { GroupTree } from "./GroupTree";
import { groupMenu, pageMenu } from "./rowMenus";
import { SearchResults } from "./SearchResults";
import { SidebarNav } from "./SidebarNav";
import { findNode, flattenTree, groupChoices, groupOfSlug, UNGROUPED, type TreeRow } from "./treeRows";
import { useOpenGroups } from "./useOpenGroups";
import { useSidebarData } from "./useSidebarData";
import { useSidebarSearch } from "./useSidebarSearch";

const FLASH_MS = 2000;
const HOVER_OPEN_MS = 700;
const ROOT_DROP = "__root__";

interface Props {
  env: ActionEnv;
  searchInput: RefObject<HTMLInputElement>;
}

// The sidebar beside every main screen: the main actions, the search box, navigation,
// the library tree (or the search results) and the account.
export function Sidebar({ env, searchInput }: Props) {
  const location = useLocation();
  const navigate = useNavigate();
  const { notify } = useNotices();
  const activeSlug = activeSlugOf(location.pathname);
  const data = useSidebarData();
  const { tree } = data;
  const openGroups = useOpenGroups(tree);
  const search = useSidebarSearch(tree);
  const drop = useDropTargets();

  const [flashGroupId, setFlashGroupId] = useState<string | null>(null);
  const flashTimer = useRef<number | undefined>(undefined);
  const [menu, setMenu] = useState<{ row: TreeRow; anchor: HTMLElement } | null>(null);
  const [groupDialog, setGroupDialog] = useState<GroupDialogMode | null>(null);
  const [groupToDelete, setGroupToDelete] = useState<PageTreeNode | null>(null);
  const [pageToDelete, setPageToDelete] = useState<PageRecord | null>(null);

  const rows = useMemo(() => (tree ? flattenTree(tree, openGroups.open) : []), [tree, openGroups.open]);
  const choices = useMemo(() => groupChoices(tree), [tree]);
  const activeGroupId = useMemo(() => groupOfSlug(tree, activeSlug), [tree, activeSlug]);

  useEffect(() => () => window.clearTimeout(flashTimer.current), []);
  const flash = useCallback((groupId: string) => {
    window.clearTimeout(flashTimer.current);
    setFlashGroupId(groupId);
    flashTimer.current = window.setTimeout(() => setFlashGroupId(null), FLASH_MS);
  }, []);

  const { reload } = data;
  const { reveal } = openGroups;

  // Holding a dragged row over a closed group opens it, so it can be dropped deeper.
  useEffect(() => {
    const key = drop.over;
    if (!key || key === UNGROUPED || key === ROOT_DROP || openGroups.open.has(key)) return undefined;
    const timer = window.setTimeout(() => reveal(key), HOVER_OPEN_MS);
    return () => window.clearTimeout(timer);
  }, [drop.over, openGroups.open, reveal]);

  const regroup = useCallback(
    async (pageId: string, groupId: string | null) => {
      try {
        await invoke("store.setPageGroup", groupId ? { pageId, groupId } : { pageId });
        reveal(UNGROUPED, groupId);
        if (groupId) flash(groupId);
        await reload();
      } catch (e) {
        console.error("[sidebar] setPageGroup failed:", e);
        notify({ kind: "error", title: "无法修改分组", description: errorText(e) });
      }
    },
    [flash, notify, reload, reveal],
  );

  // A group dropped on a group moves under it (last among its children); on the section
  // header it moves to the top level. The core decides whether the move keeps the tree
  // sound; a refused move changes nothing and says why.
  const moveGroup = useCallback(
    async (groupId: string, parentId: string | null) => {
      if (groupId === parentId) return;
      try {
        const check = await invoke("store.checkGroupMove", { id: groupId, parentId });
        if (!check.allowed) {
          notify({ kind: "warning", title: "无法移动分组", description: check.message ?? undefined });
          return;
        }
        const siblings = parentId ? (findNode(tree, parentId)?.children.length ?? 0) : (tree?.forest.length ?? 0);
        await invoke("store.moveGroup", { id: groupId, parentId, order: siblings });
        reveal(parentId);
        flash(groupId);
        await reload();
      } catch (e) {
        notify({ kind: "error", title: "无法移动分组", description: errorText(e) });
      }
    },
    [flash, notify, reload, reveal, tree],
  );

  const onDropOnGroup = (groupId: string, dragged: Dragged) => {
    if (dragged.type === "page") void regroup(dragged.id, groupId);
    else void moveGroup(dragged.id, groupId);
  };

  const openPage = (page: PageOutline) => navigate(entryAddress(page.slug));
  const openHit = (hit: PageHit | SearchResult) => {
    const state: SearchHitState = { searchHit: { query: search.settled.trim(), snippet: "snippet" in hit ? hit.snippet : undefined } };
    navigate(entryAddress(hit.slug), { state });
  };

  const askDeletePage = async (page: PageOutline) => {
    try {
      const record = await invoke("store.readPageById", { id: page.id });
      if (record) setPageToDelete(record);
      else void reload();
    } catch (e) {
      notify({ kind: "error", title: "删除失败", description: errorText(e) });
    }
  };

  // One page as a Markdown file where the user saves it (native save dialog).
  const exportPage = async (page: PageOutline) => {
    try {
      const path = await invoke("media.exportPageMarkdown", { pageId: page.id });
      if (path) notify({ kind: "success", title: "已导出:" + path });
    } catch (e) {
      notify({ kind: "error", title: errorText(e) || "导出失败" });
    }
  };

  const menuEntries = (row: TreeRow) => {
    if (row.kind === "page") {
      return pageMenu(row.page, choices, {
        regroup: (page, groupId) => void regroup(page.id, groupId),
        createGroup: (parentId) => setGroupDialog({ mode: "create", parentId }),
        deletePage: (page) => void askDeletePage(page),
        exportPage: (page) => void exportPage(page),
      });
    }
    if (row.kind === "group") {
      return groupMenu(row.node, {
        rename: (node) => setGroupDialog({ mode: "rename", group: node.group }),
        edit: (node) => setGroupDialog({ mode: "edit", group: node.group, parentId: parentOf(node) }),
        createChild: (node) => setGroupDialog({ mode: "create", parentId: node.group.id }),
        remove: (node) => setGroupToDelete(node),
      });
    }
    return [];
  };

  const searching = search.settled.trim() !== "" && search.result !== null;
  const count = searching ? search.result!.titleCount + search.result!.tagCount : tree?.pageCount;
  const empty = tree !== null && tree.pageCount === 0 && tree.forest.length === 0;

  return (
    <aside className="sidebar" aria-label="侧栏">
      <Link to={ADDRESS.home} className="brand">
        Tessaron
      </Link>
      <div className="sidebar-actions">
        <Button variant="primary" className="grow" onClick={() => runAction("new-page", env)}>
          {actionById("new-page")!.label}
        </Button>
        <Button onClick={() => runAction("import", env)}>{actionById("import")!.label}</Button>
      </div>
      <Button variant="ghost" small block onClick={() => runAction("lint", env)}>
        {actionById("lint")!.label}
      </Button>
      <input
        ref={searchInput}
        type="search"
        className="k-input sidebar-search"
        placeholder="搜索档案…"
        aria-label="搜索档案"
        value={search.text}
        onChange={(e) => search.setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape" && search.text !== "") {
            e.preventDefault();
            search.clear();
          } else if (e.key === "ArrowDown") {
            const first = document.querySelector<HTMLElement>(".search-results .search-hit");
            if (first) {
              e.preventDefault();
              first.focus();
            }
          }
        }}
      />
      <SidebarNav trashCount={data.trashCount} />
      <div className="library">
        <div
          className={drop.over === ROOT_DROP ? "library-header drop-over" : "library-header"}
          {...drop.targetProps(ROOT_DROP, ["group"], (dragged) => void moveGroup(dragged.id, null))}
        >
          <h2>
            档案 {count !== undefined && <span className="tree-count">{count}</span>}
          </h2>
          <button
            type="button"
            className="icon-button"
            aria-label="新建分组"
            title="新建分组"
            onClick={() => setGroupDialog({ mode: "create", parentId: null })}
          >
            <span aria-hidden="true">＋</span>
          </button>
        </div>
        {tree?.groupsError && <p className="library-warning">分组文件无法读取，所有档案暂时显示为未分组。</p>}
        {data.loading ? (
          <div className="library-loading">
            <Spinner label="加载中" />
          </div>
        ) : searching ? (
          <div className="library-results">
            <SearchResults result={search.result!} typed={search.settled} onOpen={openHit} />
          </div>
        ) : empty ? (
          <EmptyState title="还没有档案">点「新建档案」写下第一篇，或用 ＋ 建一个分组。</EmptyState>
        ) : (
          <GroupTree
            rows={rows}
            activeSlug={activeSlug}
            activeGroupId={activeGroupId}
            flashGroupId={flashGroupId}
            drop={drop}
            onToggle={openGroups.toggle}
            onOpenPage={openPage}
            onMenu={(row, anchor) => setMenu({ row, anchor })}
            onRenameGroup={(node) => setGroupDialog({ mode: "rename", group: node.group })}
            onDropOnGroup={onDropOnGroup}
            onDropOnUngrouped={(dragged) => dragged.type === "page" && void regroup(dragged.id, null)}
          />
        )}
      </div>
      <ThemeToggle />
      <AccountChip libraryPath={data.libraryPath} />

      {menu && (
        <Menu
          anchor={menu.anchor}
          label="更多操作"
          entries={menuEntries(menu.row)}
          onClose={(refocus) => {
            setMenu(null);
            if (refocus) menu.anchor.closest<HTMLElement>("[role=treeitem]")?.focus();
          }}
        />
      )}
      {groupDialog && (
        <GroupDialog
          request={groupDialog}
          groups={choices}
          onClose={() => setGroupDialog(null)}
          onSaved={(groupId, parentToOpen) => {
            setGroupDialog(null);
            if (groupDialog.mode === "create") reveal(UNGROUPED, parentToOpen);
            else reveal(parentToOpen);
            flash(groupId);
            void reload();
          }}
        />
      )}
      {groupToDelete && (
        <GroupDeleteDialog
          node={groupToDelete}
          onClose={() => setGroupToDelete(null)}
          onDeleted={() => {
            setGroupToDelete(null);
            void reload();
          }}
        />
      )}
      {pageToDelete && (
        <PageDeleteDialog
          page={pageToDelete}
          onClose={() => setPageToDelete(null)}
          onDeleted={(purged) => {
            setPageToDelete(null);
            notify({ kind: "success", title: purged ? "已彻底删除" : "已移到回收箱" });
            if (activeSlug !== null && activeSlug === pageToDelete.slug) navigate(ADDRESS.home, { replace: true });
            void reload();
          }}
        />
      )}
    </aside>
  );
}

function parentOf(node: PageTreeNode): string | null {
  return typeof node.group.parentId === "string" ? node.group.parentId : null;
}
