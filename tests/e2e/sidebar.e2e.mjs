// The sidebar's library tree: groups and their dialogs, drag and drop with the mouse,
// the row menus, the keyboard, and what the library files say afterwards.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchBrowser, screenshotBothThemes, startServer } from "./harness.mjs";
import { coreOf, eventually, seedLibrary } from "./pages/core.mjs";
import { Sidebar } from "./pages/sidebar.mjs";

async function groupByName(invoke, name) {
  const groups = await invoke("store.listGroups");
  return groups.find((g) => g.name === name);
}

describe("sidebar tree", () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  // Each test gets its own library.
  async function open(seed) {
    const server = await startServer();
    if (seed) await seedLibrary(server, seed);
    const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
    await page.goto(server.url);
    const sidebar = new Sidebar(page);
    await sidebar.root.waitFor();
    return { server, page, sidebar, invoke: coreOf(server) };
  }

  test("groups are created, nested, renamed and moved through their dialogs; names and cycles are refused", async () => {
    const { server, page, sidebar, invoke } = await open();
    try {
      await sidebar.root.getByText("还没有档案").waitFor();
      assert.deepEqual(await screenshotBothThemes(page, "sidebar-empty"), []);

      await sidebar.createGroup("工作");
      await sidebar.createGroup("项目", "工作");
      assert.equal(await sidebar.row("项目").getAttribute("aria-level"), "2");
      assert.equal((await groupByName(invoke, "项目")).parentId, (await groupByName(invoke, "工作")).id);

      // Names: blank, spaces only and too long get their message; the dialog stays.
      await sidebar.root.getByRole("button", { name: "新建分组" }).click();
      const dialog = sidebar.dialog("新建分组");
      for (const [name, message] of [
        ["", "名称不能为空"],
        ["   　", "名称不能为空"],
        ["长".repeat(41), "名称不能超过 40 个字符"],
      ]) {
        await dialog.getByLabel("名称").fill(name);
        await dialog.getByLabel("名称").press("Enter");
        await dialog.getByRole("alert").filter({ hasText: message }).waitFor();
      }
      assert.deepEqual(await screenshotBothThemes(page, "group-dialog-error"), []);
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });
      assert.equal((await invoke("store.listGroups")).length, 2);

      // Rename through the row menu.
      await sidebar.menuItem("项目", "重命名");
      const rename = sidebar.dialog("重命名分组");
      await rename.getByLabel("名称").fill("  项目 A  ");
      await rename.getByRole("button", { name: "保存" }).click();
      await sidebar.waitForRow("项目 A");

      // Moving a group under its own child is refused in the dialog; nothing moves.
      await sidebar.menuItem("工作", "修改分组");
      const edit = sidebar.dialog("修改分组");
      await edit.getByLabel("父分组").selectOption({ label: "\u00a0\u00a0项目 A" });
      await edit.getByRole("button", { name: "保存" }).click();
      await edit.getByRole("alert").filter({ hasText: "Cannot move group: would create cycle" }).waitFor();
      assert.equal((await groupByName(invoke, "工作")).parentId, null);
      await edit.getByRole("button", { name: "取消" }).click();

      // A chain five levels deep: the deepest group offers no child group.
      let parent = "项目 A";
      for (const name of ["三层", "四层", "五层"]) {
        await sidebar.createGroup(name, parent);
        parent = name;
      }
      const menu = await sidebar.openMenu("五层");
      const child = menu.getByRole("menuitem", { name: /新建子分组/ });
      assert.equal(await child.getAttribute("aria-disabled"), "true");
      await menu.getByText("已达 5 层上限").waitFor();
      assert.deepEqual(await screenshotBothThemes(page, "group-menu"), []);
      await page.keyboard.press("Escape");
      await menu.waitFor({ state: "detached" });
    } finally {
      await server.stop();
    }
  });

  test("a first start opens every root group and the ungrouped section; collapsing one saves the others", async () => {
    const server = await startServer();
    try {
      await seedLibrary(server, {
        groups: [{ name: "一" }, { name: "二" }, { name: "三" }, { name: "一之下", parent: "一" }],
        pages: [{ title: "散页" }, { title: "一里的页", group: "一" }],
      });
      const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
      const saved = [];
      page.on("request", (request) => {
        const body = request.postDataJSON?.();
        if (body?.command === "shell.updateSidebarExpanded") saved.push(body.args.groupIds);
      });
      await page.goto(server.url);
      const sidebar = new Sidebar(page);
      await sidebar.waitForRow("散页");
      await sidebar.waitForRow("一里的页");
      assert.equal(await sidebar.row("一之下").getAttribute("aria-expanded"), "false");
      for (const name of ["一", "二", "三"]) assert.equal(await sidebar.row(name).getAttribute("aria-expanded"), "true");
      const ids = Object.fromEntries((await coreOf(server)("store.listGroups")).map((g) => [g.name, g.id]));
      await eventually(() => assert.deepEqual([...saved.at(-1)].sort(), [ids["一"], ids["二"], ids["三"]].sort()));
      await sidebar.row("二").getByRole("button", { name: "收起" }).click();
      await eventually(() => assert.deepEqual([...saved.at(-1)].sort(), [ids["一"], ids["三"]].sort()));
      await page.close();
    } finally {
      await server.stop();
    }
  });

  test("pages and groups move by dragging with the mouse; a group dropped into its own subtree stays put", async () => {
    const { server, page, sidebar, invoke } = await open({
      groups: [{ name: "甲" }, { name: "乙", parent: "甲" }, { name: "丙" }],
      pages: [
        { title: "松散的想法", body: "无分组" },
        { title: "另一个想法", body: "也无分组" },
        { title: "第三个想法", body: "还是无分组" },
        { title: "丙里的页", body: "在丙", group: "丙" },
      ],
    });
    try {
      await sidebar.waitForRow("松散的想法");
      // A page onto a group.
      await sidebar.drag("松散的想法", "丙");
      await sidebar.row("丙").and(page.locator(".flash")).waitFor();
      await sidebar.waitForRow("松散的想法");
      const loose = (await invoke("store.listAllPages")).find((p) => p.title === "松散的想法");
      assert.equal(loose.groupId, (await groupByName(invoke, "丙")).id);

      // Held over a closed group, a dragged page opens it before it is dropped there.
      assert.equal(await sidebar.row("乙").getAttribute("aria-expanded"), "false");
      await sidebar.drag("另一个想法", "乙", async () => {
        await sidebar.row("乙").and(page.locator('[aria-expanded="true"]')).waitFor();
      });
      await sidebar.row("另一个想法").and(page.locator('[aria-level="3"]')).waitFor();

      // A page onto the ungrouped section.
      await sidebar.drag("丙里的页", "未分组");
      await eventually(async () => {
        const moved = (await invoke("store.listAllPages")).find((p) => p.title === "丙里的页");
        assert.equal(moved.groupId, null);
      });
      await sidebar.row("未分组").locator(".tree-count", { hasText: "(2)" }).waitFor();

      // A group onto a group: 甲 (with 乙 inside) goes under 丙.
      await sidebar.drag("甲", "丙");
      await sidebar.row("甲").and(page.locator('[aria-level="2"]')).waitFor();
      assert.equal((await groupByName(invoke, "甲")).parentId, (await groupByName(invoke, "丙")).id);

      // 丙 onto 乙, which now lies below it: refused with a message, nothing changes.
      const before = await invoke("store.listGroups");
      await sidebar.drag("丙", "乙");
      await page.getByRole("status").filter({ hasText: "不能把分组移到它自己或它的子分组里" }).waitFor();
      assert.deepEqual(await invoke("store.listGroups"), before);

      // A group onto the section header goes to the top.
      await sidebar.drag("甲", sidebar.root.locator(".library-header"));
      await sidebar.row("甲").and(page.locator('[aria-level="1"]')).waitFor();
      assert.equal((await groupByName(invoke, "甲")).parentId, null);
      assert.deepEqual(await screenshotBothThemes(page, "sidebar-tree"), []);
    } finally {
      await server.stop();
    }
  });

  test("deleting a group offers the choices its contents allow, and each does what it says", async () => {
    const cases = [
      {
        name: "只有档案",
        seed: { groups: [{ name: "只有档案" }], pages: [{ title: "留下的页", group: "只有档案" }] },
        title: "删除「只有档案」?",
        buttons: ["取消", "移到未分组", "连同删除"],
        choose: "移到未分组",
        check: async (invoke) => {
          assert.equal((await invoke("store.listAllPages")).find((p) => p.title === "留下的页").groupId, null);
          assert.equal((await invoke("store.listTrash")).length, 0);
        },
      },
      {
        name: "有子分组",
        seed: {
          groups: [{ name: "有子分组" }, { name: "子" , parent: "有子分组" }],
          pages: [{ title: "本组页", group: "有子分组" }, { title: "子组页", group: "子" }],
        },
        title: "删除「有子分组」?",
        buttons: ["取消", "移到未分组", "仅删本组", "连同子分组一起删除"],
        choose: "仅删本组",
        check: async (invoke) => {
          assert.deepEqual((await invoke("store.listTrash")).map((t) => t.title), ["本组页"]);
          assert.equal((await groupByName(invoke, "子")).parentId, null);
        },
      },
      {
        name: "整棵树",
        seed: {
          groups: [{ name: "整棵树" }, { name: "枝", parent: "整棵树" }],
          pages: [{ title: "根页", group: "整棵树" }, { title: "枝页", group: "枝" }],
        },
        title: "删除「整棵树」?",
        buttons: ["取消", "移到未分组", "仅删本组", "连同子分组一起删除"],
        choose: "连同子分组一起删除",
        text: "共 1 个子分组、2 个档案将一起进回收箱。",
        check: async (invoke) => {
          assert.deepEqual((await invoke("store.listTrash")).map((t) => t.title).sort(), ["根页", "枝页"].sort());
          assert.equal((await invoke("store.listGroups")).length, 0);
        },
      },
      {
        name: "只有子分组",
        seed: { groups: [{ name: "只有子分组" }, { name: "空枝", parent: "只有子分组" }], pages: [{ title: "别处", body: "x" }] },
        title: "删除「只有子分组」?",
        buttons: ["取消", "仅删本组", "连同子分组一起删除"],
        choose: "仅删本组",
        check: async (invoke) => assert.deepEqual((await invoke("store.listGroups")).map((g) => g.name), ["空枝"]),
      },
      {
        name: "空组",
        seed: { groups: [{ name: "空组" }], pages: [{ title: "别处", body: "x" }] },
        title: "删除分组？",
        buttons: ["取消", "删除"],
        choose: "删除",
        text: "确认删除「空组」?",
        check: async (invoke) => assert.equal((await invoke("store.listGroups")).length, 0),
      },
    ];
    for (const c of cases) {
      const { server, page, sidebar, invoke } = await open(c.seed);
      try {
        await sidebar.waitForRow(c.name);
        await sidebar.menuItem(c.name, "删除分组");
        const dialog = sidebar.dialog(c.title);
        await dialog.waitFor();
        assert.deepEqual(await dialog.getByRole("button").allTextContents(), c.buttons, c.name);
        if (c.text) await dialog.getByText(c.text).waitFor();
        if (c.name === "整棵树") assert.deepEqual(await screenshotBothThemes(page, "group-delete-dialog"), []);
        await dialog.getByRole("button", { name: c.choose, exact: true }).click();
        await dialog.waitFor({ state: "detached" });
        await sidebar.row(c.name).waitFor({ state: "detached" });
        await c.check(invoke);
      } finally {
        await server.stop();
      }
    }
  });

  test("the row menus regroup and delete a page; the tree works from the keyboard", async () => {
    const { server, page, sidebar, invoke } = await open({
      groups: [{ name: "书" }, { name: "影" }],
      pages: [
        { title: "第一页", slug: "di-yi-ye", group: "书" },
        { title: "第二页", slug: "第二页", group: "书" },
      ],
    });
    try {
      await sidebar.waitForRow("第一页");
      // 修改分组: the current group first and marked, then the others.
      const menu = await sidebar.openMenu("第一页");
      await menu.getByRole("menuitem", { name: "修改分组" }).click();
      const choices = page.getByRole("menu", { name: "修改分组" });
      assert.deepEqual(await choices.getByRole("menuitemradio").allTextContents(), ["◉📁 书", "○未分组", "○📁 影"]);
      await choices.getByRole("menuitemradio", { name: "📁 影" }).click();
      await sidebar.row("影").and(page.locator(".flash")).waitFor();
      assert.equal((await invoke("store.listAllPages")).find((p) => p.title === "第一页").groupId, (await groupByName(invoke, "影")).id);

      // Keyboard: into the tree, down to a page, Enter opens it at its address.
      await sidebar.row("书").focus();
      await page.keyboard.press("ArrowDown");
      assert.equal(await page.evaluate(() => document.activeElement.querySelector(".tree-label").textContent), "第二页");
      await page.keyboard.press("Enter");
      await page.waitForURL(/\/entry\/%E7%AC%AC%E4%BA%8C%E9%A1%B5$/);
      assert.equal(await sidebar.row("第二页").getAttribute("aria-current"), "page");
      // Left goes to the parent group, Left again closes it, Right opens it.
      await page.keyboard.press("ArrowLeft");
      assert.equal(await page.evaluate(() => document.activeElement.querySelector(".tree-label").textContent), "书");
      await page.keyboard.press("ArrowLeft");
      await sidebar.row("第二页").waitFor({ state: "detached" });
      await page.keyboard.press("ArrowRight");
      await sidebar.row("第二页").waitFor();
      // Shift+F10 opens the row's menu; Escape closes it and gives focus back to the row.
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Shift+F10");
      const rowMenu = page.getByRole("menu", { name: "更多操作" });
      await rowMenu.waitFor();
      assert.equal(await page.evaluate(() => document.activeElement.textContent), "修改分组›");
      await page.keyboard.press("Escape");
      await rowMenu.waitFor({ state: "detached" });
      assert.equal(await page.evaluate(() => document.activeElement.querySelector(".tree-label")?.textContent), "第二页");

      // 删除 → the page delete dialog → to the recycle bin; the bin's count shows it.
      await page.keyboard.press("Shift+F10");
      await rowMenu.getByRole("menuitem", { name: "删除" }).click();
      const del = sidebar.dialog("删除档案");
      await del.getByText("确定要删除「第二页」吗？").waitFor();
      assert.deepEqual(await screenshotBothThemes(page, "page-delete-dialog"), []);
      await del.getByRole("button", { name: "移到回收箱" }).click();
      await del.waitFor({ state: "detached" });
      await page.waitForURL(server.origin + "/");
      await sidebar.root.getByRole("link", { name: /回收箱/ }).getByText("1").waitFor();
      await sidebar.row("第二页").waitFor({ state: "detached" });
      assert.deepEqual((await invoke("store.listTrash")).map((t) => t.title), ["第二页"]);
    } finally {
      await server.stop();
    }
  });
});
