// The sidebar as a test sees it: tree rows by their label, the search box, row menus,
// the group dialogs, and drags done with the real mouse.
export class Sidebar {
  constructor(page) {
    this.page = page;
    this.root = page.getByRole("complementary", { name: "侧栏" });
    this.tree = this.root.getByRole("tree", { name: "档案" });
    this.search = this.root.getByRole("searchbox", { name: "搜索档案" });
  }

  // A tree row whose own label is exactly `label` (a group name, a page title or "未分组").
  row(label) {
    return this.tree.getByRole("treeitem").filter({ has: this.page.locator(".tree-label", { hasText: new RegExp(`^${escape(label)}$`) }) });
  }

  async waitForRow(label) {
    await this.row(label).waitFor();
    return this.row(label);
  }

  async rowLabels() {
    return this.tree.locator(".tree-row .tree-label").allTextContents();
  }

  async openMenu(label) {
    const row = this.row(label);
    await row.hover();
    await row.getByRole("button", { name: "更多操作" }).click();
    return this.page.getByRole("menu", { name: "更多操作" });
  }

  async menuItem(label, item) {
    const menu = await this.openMenu(label);
    await menu.getByRole("menuitem", { name: item }).click();
  }

  dialog(title) {
    return this.page.getByRole("dialog", { name: title });
  }

  async createGroup(name, parentName) {
    await this.root.getByRole("button", { name: "新建分组" }).click();
    const dialog = this.dialog("新建分组");
    await dialog.getByLabel("名称").fill(name);
    if (parentName) await dialog.getByLabel(/父分组/).selectOption({ label: parentName });
    await dialog.getByRole("button", { name: "保存" }).click();
    await dialog.waitFor({ state: "detached" });
    await this.waitForRow(name);
  }

  // Drags one row onto another with the mouse: press, move in steps, release. With
  // `whileOver`, waits over the target and runs it before releasing.
  async drag(fromLabel, to, whileOver) {
    const source = await this.row(fromLabel).boundingBox();
    const target = await (typeof to === "string" ? this.row(to) : to).boundingBox();
    if (!source || !target) throw new Error(`cannot see ${fromLabel} or its target`);
    await this.page.mouse.move(source.x + 40, source.y + source.height / 2);
    await this.page.mouse.down();
    await this.page.mouse.move(source.x + 50, source.y + source.height / 2 + 4, { steps: 4 });
    await this.page.mouse.move(target.x + 60, target.y + target.height / 2, { steps: 12 });
    if (whileOver) await whileOver();
    await this.page.mouse.up();
  }

  async typeSearch(text) {
    await this.search.fill(text);
  }

  results() {
    return this.root.locator(".library-results");
  }

  section(name) {
    return this.results().getByRole("region", { name });
  }
}

function escape(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

// Collects the usage events the page announces, from the first script on.
export async function recordUsage(context) {
  await context.addInitScript(() => {
    window.__usage = [];
    window.addEventListener("tessaron:usage", (e) => window.__usage.push(e.detail));
  });
}

export async function usageEvents(page) {
  return page.evaluate(() => window.__usage ?? []);
}
