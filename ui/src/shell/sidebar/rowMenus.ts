// The "更多操作" menus of the tree's rows.
import type { PageOutline, PageTreeNode } from "../../api/commands";
import type { MenuEntry } from "../../kit";
import type { GroupChoice } from "./treeRows";

export interface PageMenuActions {
  regroup: (page: PageOutline, groupId: string | null) => void;
  createGroup: (parentId: string | null) => void;
  deletePage: (page: PageOutline) => void;
  exportPage: (page: PageOutline) => void;
}

// "修改分组" lists "未分组" and every group (depth first, indented), the page's current
// place moved to the top and marked; then "新建分组…". Then "导出为 Markdown", "删除".
export function pageMenu(page: PageOutline, groups: GroupChoice[], actions: PageMenuActions): MenuEntry[] {
  const current = page.groupId ?? null;
  const choices: MenuEntry[] = [
    { key: "choice:none", label: "未分组", checked: current === null, onSelect: () => actions.regroup(page, null) },
    ...groups.map<MenuEntry>((g) => ({
      key: "choice:" + g.id,
      label: "📁 " + g.name,
      indent: g.depth,
      checked: current === g.id,
      onSelect: () => actions.regroup(page, g.id),
    })),
  ];
  const at = choices.findIndex((c) => c.kind !== "separator" && c.kind !== "submenu" && c.checked);
  if (at > 0) choices.unshift(...choices.splice(at, 1));
  return [
    {
      kind: "submenu",
      key: "regroup",
      label: "修改分组",
      entries: [...choices, { kind: "separator", key: "sep" }, { key: "new-group", label: "新建分组…", onSelect: () => actions.createGroup(null) }],
    },
    { key: "export", label: "导出为 Markdown", onSelect: () => actions.exportPage(page) },
    { key: "delete", label: "删除", danger: true, onSelect: () => actions.deletePage(page) },
  ];
}

export interface GroupMenuActions {
  rename: (node: PageTreeNode) => void;
  edit: (node: PageTreeNode) => void;
  createChild: (node: PageTreeNode) => void;
  remove: (node: PageTreeNode) => void;
}

export function groupMenu(node: PageTreeNode, actions: GroupMenuActions): MenuEntry[] {
  return [
    { key: "rename", label: "重命名", onSelect: () => actions.rename(node) },
    { key: "edit", label: "修改分组", onSelect: () => actions.edit(node) },
    { key: "child", label: "新建子分组", disabled: !node.canNest, hint: "已达 5 层上限", onSelect: () => actions.createChild(node) },
    { kind: "separator", key: "sep" },
    { key: "delete", label: "删除分组", danger: true, onSelect: () => actions.remove(node) },
  ];
}
