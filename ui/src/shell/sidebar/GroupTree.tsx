import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { PageOutline, PageTreeNode } from "../../api/commands";
import { useVirtualRows } from "../../kit";
import { startDrag, type DropTargets, type Dragged } from "./dragAndDrop";
import { FolderIcon, PageIcon } from "./icons";
import { mark, markNextFrame } from "../perfMarks";
import { groupName, type TreeRow } from "./treeRows";

export const ROW_HEIGHT = 30;

export interface GroupTreeProps {
  rows: TreeRow[];
  activeSlug: string | null;
  // The group that directly holds the active page.
  activeGroupId: string | null;
  flashGroupId: string | null;
  drop: DropTargets;
  onToggle: (key: string) => void;
  onOpenPage: (page: PageOutline) => void;
  onMenu: (row: TreeRow, anchor: HTMLElement) => void;
  onRenameGroup: (node: PageTreeNode) => void;
  onDropOnGroup: (groupId: string, dragged: Dragged) => void;
  onDropOnUngrouped: (dragged: Dragged) => void;
}

function rowId(key: string): string {
  return "tree-row-" + key.replace(/[^A-Za-z0-9_-]/g, "_");
}

// The library tree: only the rows near the visible part are drawn, so ten thousand pages
// scroll as smoothly as ten. Keyboard: Up/Down/Home/End move, Right opens or enters,
// Left closes or goes to the parent, Enter/Space opens a page or toggles a group,
// Shift+F10 (or the menu key) opens the row's menu, F2 renames a group.
export function GroupTree(props: GroupTreeProps) {
  const { rows, activeSlug, activeGroupId, flashGroupId, drop, onToggle, onOpenPage, onMenu, onRenameGroup } = props;
  const scroller = useRef<HTMLDivElement>(null);
  const visible = useVirtualRows(scroller, rows.length, ROW_HEIGHT);
  const [focusKey, setFocusKey] = useState<string | null>(null);
  const focusAfterRender = useRef(false);

  const focusIndex = Math.max(0, focusKey === null ? 0 : rows.findIndex((r) => r.key === focusKey));
  const focusRow = rows[focusIndex];

  // Marks for the benchmark: the commit of new rows, and the frame that shows it.
  useLayoutEffect(() => {
    mark("tessaron:tree-rendered");
    markNextFrame("tessaron:tree-frame");
  }, [rows]);

  useEffect(() => {
    if (!focusAfterRender.current || !focusRow) return;
    focusAfterRender.current = false;
    document.getElementById(rowId(focusRow.key))?.focus({ preventScroll: true });
  });

  const moveTo = (index: number) => {
    const row = rows[Math.max(0, Math.min(rows.length - 1, index))];
    if (!row) return;
    setFocusKey(row.key);
    focusAfterRender.current = true;
    const el = scroller.current;
    if (el) {
      const top = rows.indexOf(row) * ROW_HEIGHT;
      if (top < el.scrollTop) el.scrollTop = top;
      else if (top + ROW_HEIGHT > el.scrollTop + el.clientHeight) el.scrollTop = top + ROW_HEIGHT - el.clientHeight;
    }
  };

  const activate = (row: TreeRow) => {
    if (row.kind === "page") onOpenPage(row.page);
    else onToggle(row.key);
  };

  const onKeyDown = (e: React.KeyboardEvent, row: TreeRow, index: number) => {
    const expandable = row.kind !== "page";
    const isOpen = expandable && row.open;
    switch (e.key) {
      case "ArrowDown":
        moveTo(index + 1);
        break;
      case "ArrowUp":
        moveTo(index - 1);
        break;
      case "Home":
        moveTo(0);
        break;
      case "End":
        moveTo(rows.length - 1);
        break;
      case "PageDown":
        moveTo(index + 10);
        break;
      case "PageUp":
        moveTo(index - 10);
        break;
      case "ArrowRight":
        if (expandable && !isOpen) onToggle(row.key);
        else if (isOpen && rows[index + 1]?.parentKey === row.key) moveTo(index + 1);
        break;
      case "ArrowLeft":
        if (isOpen) onToggle(row.key);
        else if (row.parentKey !== null) moveTo(rows.findIndex((r) => r.key === row.parentKey));
        break;
      case "Enter":
      case " ":
        activate(row);
        break;
      case "F2":
        if (row.kind !== "group") return;
        onRenameGroup(row.node);
        break;
      case "ContextMenu":
        openMenu(row);
        break;
      case "F10":
        if (!e.shiftKey) return;
        openMenu(row);
        break;
      default:
        return;
    }
    e.preventDefault();
    e.stopPropagation();
  };

  const openMenu = (row: TreeRow) => {
    if (row.kind === "ungrouped") return;
    const button = document.getElementById(rowId(row.key))?.querySelector<HTMLElement>(".tree-more");
    if (button) onMenu(row, button);
  };

  // The rows near the view, plus the focused row wherever it is, so focus never drops
  // out of the tree when it scrolls away.
  const drawn: number[] = [];
  for (let i = visible.start; i < visible.end; i++) drawn.push(i);
  if (focusRow && (focusIndex < visible.start || focusIndex >= visible.end)) drawn.push(focusIndex);

  return (
    <div className="tree-scroll" ref={scroller}>
      <div role="tree" aria-label="档案" className="tree" style={{ height: visible.totalHeight }}>
        {drawn.map((index) => {
          const row = rows[index]!;
          return (
            <Row
              key={row.key}
              row={row}
              index={index}
              tabbable={row === focusRow}
              active={
                (row.kind === "page" && row.page.slug === activeSlug) || (row.kind === "group" && row.key === activeGroupId)
              }
              flashing={row.kind === "group" && row.key === flashGroupId}
              props={props}
              onFocus={() => setFocusKey(row.key)}
              onKeyDown={(e) => onKeyDown(e, row, index)}
              onActivate={() => activate(row)}
              dropMark={drop.over === row.key}
            />
          );
        })}
      </div>
    </div>
  );
}

interface RowProps {
  row: TreeRow;
  index: number;
  tabbable: boolean;
  active: boolean;
  flashing: boolean;
  dropMark: boolean;
  props: GroupTreeProps;
  onFocus: () => void;
  onKeyDown: (e: React.KeyboardEvent) => void;
  onActivate: () => void;
}

function Row({ row, index, tabbable, active, flashing, dropMark, props, onFocus, onKeyDown, onActivate }: RowProps) {
  const { drop, onToggle, onMenu, onDropOnGroup, onDropOnUngrouped } = props;
  const classes = ["tree-row", `tree-${row.kind}`, active ? "active" : "", flashing ? "flash" : "", dropMark ? "drop-over" : ""]
    .filter(Boolean)
    .join(" ");
  const common = {
    id: rowId(row.key),
    role: "treeitem",
    "aria-level": row.depth + 1,
    "aria-posinset": row.posInSet,
    "aria-setsize": row.setSize,
    tabIndex: tabbable ? 0 : -1,
    className: classes,
    style: { top: index * ROW_HEIGHT, height: ROW_HEIGHT, paddingLeft: 8 + row.depth * 16 },
    onFocus,
    onKeyDown,
  } as const;

  if (row.kind === "page") {
    const title = row.page.title || "未命名";
    return (
      <div
        {...common}
        aria-selected={active}
        aria-current={active ? "page" : undefined}
        aria-keyshortcuts="Shift+F10"
        draggable
        onDragStart={(e) => startDrag(e, { type: "page", id: row.page.id })}
        onDragEnd={drop.clear}
        onClick={onActivate}
        title={title}
      >
        <span className="tree-icon">
          <PageIcon />
        </span>
        <span className="tree-label">{title}</span>
        <MoreButton onOpen={(el) => onMenu(row, el)} />
      </div>
    );
  }

  const toggle = (
    <button
      type="button"
      className="tree-toggle"
      tabIndex={-1}
      aria-label={row.open ? "收起" : "展开"}
      onClick={(e) => {
        e.stopPropagation();
        onToggle(row.key);
      }}
    >
      <span aria-hidden="true">{row.open ? "▾" : "▸"}</span>
    </button>
  );

  if (row.kind === "ungrouped") {
    return (
      <div
        {...common}
        aria-expanded={row.open}
        onClick={onActivate}
        {...drop.targetProps(row.key, ["page"], onDropOnUngrouped)}
      >
        {toggle}
        <span className="tree-label">未分组</span>
        <span className="tree-count">({row.count})</span>
      </div>
    );
  }

  const name = groupName(row.node);
  return (
    <div
      {...common}
      aria-expanded={row.open}
      aria-keyshortcuts="Shift+F10 F2"
      draggable
      onDragStart={(e) => startDrag(e, { type: "group", id: row.key })}
      onDragEnd={drop.clear}
      onClick={onActivate}
      title={name}
      {...drop.targetProps(row.key, ["page", "group"], (dragged) => onDropOnGroup(row.key, dragged))}
    >
      {toggle}
      <span className="tree-icon">
        <FolderIcon open={row.open} />
      </span>
      <span className="tree-label">{name}</span>
      <span className="tree-count">({row.node.totalCount})</span>
      <MoreButton onOpen={(el) => onMenu(row, el)} />
    </div>
  );
}

function MoreButton({ onOpen }: { onOpen: (anchor: HTMLElement) => void }) {
  return (
    <button
      type="button"
      className="tree-more"
      tabIndex={-1}
      aria-label="更多操作"
      aria-haspopup="menu"
      onClick={(e) => {
        e.stopPropagation();
        onOpen(e.currentTarget);
      }}
    >
      <span aria-hidden="true">⋯</span>
    </button>
  );
}
