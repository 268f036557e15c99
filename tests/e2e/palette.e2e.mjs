// The global shortcuts, the command palette and the shortcut sheet.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchBrowser, screenshotBothThemes, startServer } from "./harness.mjs";
import { seedLibrary } from "./pages/core.mjs";
import { Sidebar, recordUsage, usageEvents } from "./pages/sidebar.mjs";

describe("command palette and shortcuts", () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    await seedLibrary(server, {
      pages: [
        { title: "算法笔记", slug: "algo", body: "拓扑排序适用于有向无环图。" },
        { title: "Settings of my router", slug: "router", body: "admin password lives elsewhere" },
      ],
    });
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  async function openPage() {
    const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
    await recordUsage(context);
    const page = await context.newPage();
    await page.goto(server.url);
    await new Sidebar(page).tree.waitFor();
    return { context, page };
  }

  const palette = (page) => page.getByRole("dialog", { name: /命令面板|快速跳页/ });
  const options = (page) => palette(page).getByRole("option");

  test("each shortcut does its one thing, and keys outside the table do nothing", async () => {
    const { context, page } = await openPage();
    try {
      // Ctrl+K: the commands, all of them for a blank query, in their order.
      await page.keyboard.press("Control+k");
      await page.getByRole("dialog", { name: "命令面板" }).waitFor();
      assert.equal(await palette(page).getByRole("combobox").getAttribute("placeholder"), "搜索档案或命令…");
      // The list renders after the dialog opens.
      await options(page).nth(2).waitFor();
      assert.deepEqual(await options(page).locator(".palette-title").allTextContents(), ["新建档案", "导出 Markdown 文件夹", "设置"]);
      assert.equal(await options(page).first().getAttribute("aria-selected"), "true");
      assert.deepEqual(await screenshotBothThemes(page, "palette-commands"), []);
      await page.keyboard.press("Control+k");
      await palette(page).waitFor({ state: "detached" });

      // Ctrl+Shift+K is not Ctrl+K.
      await page.keyboard.press("Control+Shift+K");
      await page.waitForTimeout(200);
      assert.equal(await palette(page).count(), 0);

      // Ctrl+P: pages only; nothing before typing.
      await page.keyboard.press("Control+p");
      await page.getByRole("dialog", { name: "快速跳页" }).waitFor();
      assert.equal(await palette(page).getByRole("combobox").getAttribute("placeholder"), "跳到档案…(标题 / 标签 / 正文)");
      await palette(page).getByText("输入以搜索…").waitFor();
      await palette(page).getByText("⌘K 含命令").waitFor();
      await page.keyboard.press("Escape");
      await palette(page).waitFor({ state: "detached" });

      // Ctrl+/: the sheet with every active shortcut; the same key closes it.
      await page.keyboard.press("Control+/");
      const sheet = page.getByRole("dialog", { name: "快捷键" });
      await sheet.waitFor();
      assert.deepEqual(await sheet.locator("th").allTextContents(), [
        "命令面板",
        "快速跳页",
        "新建档案",
        "全文搜索(聚焦侧栏搜索框)",
        "全文搜索(同上,M1.2 已有)",
        "快捷键速查表",
      ]);
      await sheet.getByText("macOS 用 ⌘,Windows 用 Ctrl;编辑器内 ⌘Z 等编辑键不受影响。").waitFor();
      assert.deepEqual(await screenshotBothThemes(page, "shortcut-sheet"), []);
      await page.keyboard.press("Control+/");
      await sheet.waitFor({ state: "detached" });

      // Ctrl+N: the create-page dialog.
      await page.keyboard.press("Control+n");
      await page.getByRole("dialog", { name: "新建档案" }).waitFor();
      await page.keyboard.press("Escape");
      // While a dialog is open the shortcuts rest.
      await page.keyboard.press("Control+n");
      await page.keyboard.press("Control+k");
      await page.waitForTimeout(200);
      assert.equal(await palette(page).count(), 0);
      await page.keyboard.press("Escape");
      await page.getByRole("dialog").waitFor({ state: "detached" });

      // Today's diary is declared but not part of this build: its key does nothing yet.
      await page.keyboard.press("Control+Shift+D");
      await page.waitForTimeout(200);
      assert.equal(await page.getByRole("dialog").count(), 0);

      const used = (await usageEvents(page)).filter((e) => e.event === "shortcut.used").map((e) => e.props.id);
      assert.deepEqual(used, ["palette", "palette", "quick-open", "cheatsheet", "cheatsheet", "new-page", "new-page"]);
      const opened = (await usageEvents(page)).filter((e) => e.event === "palette.open").map((e) => e.props.mode);
      assert.deepEqual(opened, ["commands", "pages"]);
    } finally {
      await context.close();
    }
  });

  test("palette: find a page by its body and open it; then find and run an action", async () => {
    const { context, page } = await openPage();
    try {
      await page.keyboard.press("Control+p");
      await page.keyboard.type("拓扑");
      const hit = options(page).filter({ hasText: "算法笔记" });
      await hit.waitFor();
      assert.deepEqual(await hit.locator("mark").allTextContents(), ["拓扑"]);
      await page.keyboard.press("Enter");
      await page.waitForURL(server.origin + "/entry/algo");
      await palette(page).waitFor({ state: "detached" });

      // Commands mode lists actions first: "settings" is a keyword of 设置; the page
      // titled "Settings of …" (a hit of the search index) follows it.
      await page.keyboard.press("Control+k");
      await page.keyboard.type("settings");
      await options(page).nth(1).waitFor();
      assert.deepEqual(await options(page).locator(".palette-title").allTextContents(), ["设置", "Settings of my router"]);
      // Down and Up move cyclically; hovering selects too.
      await page.keyboard.press("ArrowUp");
      assert.equal(await options(page).nth(1).getAttribute("aria-selected"), "true");
      await page.keyboard.press("ArrowDown");
      assert.equal(await options(page).nth(0).getAttribute("aria-selected"), "true");
      await options(page).nth(1).hover();
      assert.equal(await options(page).nth(1).getAttribute("aria-selected"), "true");
      await options(page).nth(0).hover();
      await page.keyboard.press("Enter");
      await page.waitForURL(server.origin + "/settings");

      await page.keyboard.press("Control+k");
      await page.keyboard.type("zzzz");
      await palette(page).getByText("没有匹配的档案或命令").waitFor();
      await page.keyboard.press("Escape");

      const actions = (await usageEvents(page)).filter((e) => e.event === "palette.action").map((e) => e.props);
      assert.deepEqual(actions, [
        { id: "open-page", kind: "page" },
        { id: "goto-settings", kind: "action" },
      ]);
    } finally {
      await context.close();
    }
  });
});
