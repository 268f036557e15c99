// The sidebar tree as the flat list of rows it draws: the ungrouped section first, then
// the group tree, each open entry followed by its child groups and then its pages.
import type { PageOutline, PageTree, PageTreeNode } from "../../api/commands";

// The open-set key of the ungrouped section.
export const UNGROUPED = "__ungrouped__";

interface RowBase {
  key: string;
  depth: number;
  // Position among its siblings, for assistive technology (the list is drawn in part).
  posInSet: number;
  setSize: number;
  // Key of the row it sits under, null at the top.
  parentKey: string | null;
}

export type TreeRow =
  | (RowBase & { kind: "ungrouped"; count: number; open: boolean })
  | (RowBase & { kind: "group"; node: PageTreeNode; open: boolean })
  | (RowBase & { kind: "page"; page: PageOutline });

export function pageKey(id: string): string {
  return "page:" + id;
}

export function groupName(node: PageTreeNode): string {
  return typeof node.group.name === "string" ? node.group.name : "";
}

export function flattenTree(tree: PageTree, open: ReadonlySet<string>): TreeRow[] {
  const rows: TreeRow[] = [];
  const pushPages = (pages: PageOutline[], depth: number, parentKey: string, before: number, setSize: number) => {
    pages.forEach((page, i) => rows.push({ kind: "page", key: pageKey(page.id), page, depth, parentKey, posInSet: before + i + 1, setSize }));
  };
  const pushGroups = (nodes: PageTreeNode[], parentKey: string | null, before: number, setSize: number) => {
    nodes.forEach((node, i) => {
      const key = node.group.id;
      const isOpen = open.has(key);
      rows.push({ kind: "group", key, node, depth: node.depth, open: isOpen, parentKey, posInSet: before + i + 1, setSize });
      if (!isOpen) return;
      const size = node.children.length + node.pages.length;
      pushGroups(node.children, key, 0, size);
      pushPages(node.pages, node.depth + 1, key, node.children.length, size);
    });
  };
  const hasUngrouped = tree.ungrouped.length > 0;
  const topSize = tree.forest.length + (hasUngrouped ? 1 : 0);
  if (hasUngrouped) {
    const isOpen = open.has(UNGROUPED);
    rows.push({ kind: "ungrouped", key: UNGROUPED, depth: 0, count: tree.ungrouped.length, open: isOpen, parentKey: null, posInSet: 1, setSize: topSize });
    if (isOpen) pushPages(tree.ungrouped, 1, UNGROUPED, 0, tree.ungrouped.length);
  }
  pushGroups(tree.forest, null, hasUngrouped ? 1 : 0, topSize);
  return rows;
}

export interface GroupChoice {
  id: string;
  name: string;
  depth: number;
  canNest: boolean;
  childCount: number;
}

// Every group, depth first in sibling order (the order of the tree).
export function groupChoices(tree: PageTree | null): GroupChoice[] {
  const out: GroupChoice[] = [];
  const walk = (nodes: PageTreeNode[]) => {
    for (const node of nodes) {
      out.push({ id: node.group.id, name: groupName(node), depth: node.depth, canNest: node.canNest, childCount: node.children.length });
      walk(node.children);
    }
  };
  if (tree) walk(tree.forest);
  return out;
}

export function findNode(tree: PageTree | null, id: string): PageTreeNode | null {
  const walk = (nodes: PageTreeNode[]): PageTreeNode | null => {
    for (const node of nodes) {
      if (node.group.id === id) return node;
      const found = walk(node.children);
      if (found) return found;
    }
    return null;
  };
  return tree ? walk(tree.forest) : null;
}

// The number of groups below a node, at any depth.
export function descendantCount(node: PageTreeNode): number {
  return node.children.reduce((sum, child) => sum + 1 + descendantCount(child), 0);
}

// The group that directly holds the page with this slug, if any.
export function groupOfSlug(tree: PageTree | null, slug: string | null): string | null {
  if (!tree || slug === null) return null;
  let found: string | null = null;
  const walk = (nodes: PageTreeNode[]) => {
    for (const node of nodes) {
      if (found) return;
      if (node.pages.some((p) => p.slug === slug)) found = node.group.id;
      else walk(node.children);
    }
  };
  walk(tree.forest);
  return found;
}
