// Reading and writing pages: the home screen, writing a page by hand, linking it to another
// with [[, following page and heading links, deleting.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchBrowser, openApp, screenshotBothThemes, startServer } from "./harness.mjs";
import { coreOf } from "./pages/core.mjs";
import { EditorPage } from "./pages/editor.mjs";
import { EntryPage } from "./pages/entry.mjs";
import { HomePage } from "./pages/home.mjs";
import { makePage } from "./pages/library.mjs";

describe("pages", () => {
  let server;
  let invoke;
  let browser;
  before(async () => {
    server = await startServer();
    invoke = coreOf(server);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  async function newPage() {
    const page = await openApp(browser, server);
    return page;
  }

  test("an empty library says so and hints what to do", async () => {
    const page = await newPage();
    const home = new HomePage(page, server.origin);
    await home.goto();
    await page.getByText("档案柜还是空的").waitFor();
    await page.getByRole("button", { name: "从 Markdown / Obsidian 导入" }).waitFor();
    assert.equal(await home.count().textContent(), "共 0");
    assert.deepEqual(await screenshotBothThemes(page, "home-empty"), []);
    await page.close();
  });

  test("write a page by hand, link it with [[, follow the link and a heading link, come back", async () => {
    const target = await makePage(server, {
      title: "图论入门",
      delta: {
        ops: [
          { insert: "跳到 " },
          { insert: "连通性", attributes: { link: "anchor://" + encodeURIComponent("连通性") } },
          { insert: "\n" },
          ...Array.from({ length: 40 }, (_, i) => ({ insert: `填充段落 ${i + 1}，让页面足够长。\n` })),
          { insert: "连通性\n", attributes: { header: 2 } },
          { insert: "连通图的任意两点之间都有路径。\n" },
          ...Array.from({ length: 40 }, (_, i) => ({ insert: `尾部段落 ${i + 1}\n` })),
        ],
      },
      types: ["concept"],
    });
    const page = await newPage();
    const editor = new EditorPage(page, server.origin);
    await editor.gotoNew();
    await editor.title().fill("我的读书笔记");
    await editor.tags().fill("读书， 图论,笔记");
    // Both comma forms separate tags.
    await page.locator(".page-editor-body-label").getByText("#读书").waitFor();
    await page.locator(".page-editor-body-label").getByText("#图论").waitFor();
    await editor.body().click();
    await editor.tool("二级标题").click();
    await page.keyboard.type("摘要");
    await page.keyboard.press("Enter");
    await page.keyboard.type("今天读了 [[图论");
    const picker = editor.picker();
    await picker.getByRole("option", { name: /图论入门/ }).waitFor();
    assert.match(await picker.getByRole("option").last().textContent(), /创建新页面『图论』/);
    assert.deepEqual(await screenshotBothThemes(page, "editor-link-picker"), []);
    await page.keyboard.press("Enter");
    await picker.waitFor({ state: "detached" });
    await page.keyboard.type("的内容。");
    assert.equal(await editor.body().locator('a[href="wikilink://' + target.slug + '"]').textContent(), "图论入门");
    await page.getByRole("radio", { name: "预览" }).click();
    await page.locator(".page-editor-preview").getByRole("link", { name: "图论入门" }).waitFor();
    assert.deepEqual(await screenshotBothThemes(page, "editor-preview"), []);
    await page.getByRole("radio", { name: "编辑" }).click();
    assert.deepEqual(await screenshotBothThemes(page, "editor"), []);
    await editor.save();

    const entry = new EntryPage(page, server.origin);
    await page.waitForURL(server.origin + "/entry/" + encodeURIComponent("我的读书笔记"));
    await entry.waitLoaded();
    assert.equal(await entry.title().textContent(), "我的读书笔记");
    assert.deepEqual(await page.locator(".entry-tags span").allTextContents(), ["#读书", "#图论", "#笔记"]);
    await entry.body().getByRole("heading", { name: "摘要" }).waitFor();
    // Saving a page link made a manual relation, shown on both pages.
    await entry.relationRow("图论入门").getByText("手动").waitFor();

    // Edit: the editor opens with what was saved; add a line and save again.
    await page.getByRole("button", { name: "编辑", exact: true }).click();
    await page.waitForURL(/\/edit\//);
    await editor.body().getByText("的内容。").waitFor();
    await editor.body().click();
    await page.keyboard.press("Control+End");
    await page.keyboard.press("Enter");
    await page.keyboard.type("第二天补充一句。");
    await editor.save();
    await page.waitForURL(server.origin + "/entry/" + encodeURIComponent("我的读书笔记"));
    await entry.body().getByText("第二天补充一句。").waitFor();
    assert.deepEqual(await screenshotBothThemes(page, "entry"), []);

    // Follow the page link, then the heading link on the target page.
    await entry.body().getByRole("link", { name: "图论入门" }).click();
    await page.waitForURL(server.origin + "/entry/" + encodeURIComponent(target.slug));
    await entry.waitLoaded();
    // The relation's twin on the target points back.
    await entry.relationRow("我的读书笔记").getByText("手动").waitFor();
    const heading = entry.body().getByRole("heading", { name: "连通性" });
    const outOfView = await heading.evaluate((h) => h.getBoundingClientRect().top > window.innerHeight);
    assert.ok(outOfView, "the heading starts below the fold");
    await entry.body().getByRole("link", { name: "连通性" }).click();
    await page.waitForFunction(() => {
      const h = document.querySelector("#ts-h-连通性");
      const top = h?.getBoundingClientRect().top ?? 9999;
      return top >= -2 && top < 120;
    });
    assert.equal(page.url(), server.origin + "/entry/" + encodeURIComponent(target.slug), "a heading link does not leave the page");

    await page.goBack();
    await page.waitForURL(server.origin + "/entry/" + encodeURIComponent("我的读书笔记"));
    await entry.body().getByText("第二天补充一句。").waitFor();
    await page.close();
  });

  test("going back to a long page shows it where it was left", async () => {
    const long = await makePage(server, { title: "长文", delta: { ops: Array.from({ length: 200 }, (_, i) => ({ insert: `第 ${i + 1} 段\n` })) } });
    const other = await makePage(server, { title: "别处" });
    const page = await newPage();
    const entry = new EntryPage(page, server.origin);
    await entry.goto(long.slug);
    await entry.body().getByText("第 150 段", { exact: true }).scrollIntoViewIfNeeded();
    const before = await page.locator(".main").evaluate((m) => m.scrollTop);
    assert.ok(before > 500);
    await page.evaluate((slug) => {
      history.pushState({}, "", "/entry/" + encodeURIComponent(slug));
      dispatchEvent(new PopStateEvent("popstate"));
    }, other.slug);
    await page.waitForURL(/%E5%88%AB%E5%A4%84$/);
    await entry.waitLoaded();
    assert.equal(await page.locator(".main").evaluate((m) => m.scrollTop), 0, "a page opened anew starts at the top");
    await page.goBack();
    await entry.body().getByText("第 150 段", { exact: true }).waitFor();
    await page.waitForFunction((want) => Math.abs(document.querySelector(".main").scrollTop - want) < 4, before);
    await page.close();
  });

  test("the home screen lists recent pages and filters by page type", async () => {
    const quote = await makePage(server, { title: "一句语录", types: ["quote"], tags: ["名言", "摘抄", "第三个"] });
    const page = await newPage();
    const home = new HomePage(page, server.origin);
    await home.goto();
    const total = await home.cards().count();
    assert.ok(total >= 3);
    assert.equal(await home.cards().first().locator(".home-card-title").textContent(), "一句语录", "newest first");
    assert.deepEqual(await home.card("一句语录").locator(".home-card-tags span").allTextContents(), ["#名言", "#摘抄"]);
    assert.equal(await home.card("一句语录").locator(".home-card-time").textContent(), "刚刚");
    await home.chip("语录").click();
    await page.waitForFunction(() => document.querySelector('[data-testid="home-count"]')?.textContent?.includes("/"));
    assert.equal(await home.count().textContent(), `1 / ${total}`);
    assert.equal(await home.cards().count(), 1);
    await home.chip("法规").click();
    await page.getByText("没有「法规」分类的档案").waitFor();
    await page.getByText("切换 chip 筛选，或新建一份该分类的档案").waitFor();
    await home.chip("全部").click();
    await home.cards().nth(total - 1).waitFor();
    assert.equal(await home.count().textContent(), `共 ${total}`);
    assert.deepEqual(await screenshotBothThemes(page, "home"), []);
    // A change elsewhere shows without reloading.
    await invoke("store.updatePage", { id: quote.id, title: "改过的语录" });
    await home.card("改过的语录").waitFor();
    await home.card("改过的语录").click();
    await page.waitForURL(/\/entry\//);
    await page.close();
  });

  test("the home address with create opens the create dialog, and closing it drops create in place", async () => {
    const page = await newPage();
    await page.goto(server.origin + "/?create=1");
    const dialog = page.getByRole("dialog", { name: "新建档案" });
    await dialog.waitFor();
    const entries = await page.evaluate(() => history.length);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await page.waitForURL(server.origin + "/");
    assert.equal(await page.evaluate(() => history.length), entries, "the address was replaced, not pushed");
    await page.close();
  });

  test("deleting to the recycle bin takes the page off the home screen", async () => {
    const doomed = await makePage(server, { title: "要删掉的页" });
    const page = await newPage();
    const entry = new EntryPage(page, server.origin);
    await entry.goto(doomed.slug);
    const dialog = await entry.openDelete();
    await dialog.getByText("确定要删除「要删掉的页」吗？").waitFor();
    assert.deepEqual(await screenshotBothThemes(page, "delete-dialog"), []);
    await dialog.getByRole("button", { name: /移到回收箱/ }).click();
    await page.getByRole("dialog", { name: "移到回收箱" }).waitFor();
    await page.waitForURL(server.origin + "/");
    const home = new HomePage(page, server.origin);
    await page.getByRole("heading", { name: "最近档案" }).waitFor();
    await home.cards().first().waitFor();
    assert.equal(await home.card("要删掉的页").count(), 0);
    const trash = await invoke("store.listTrash");
    assert.ok(trash.some((t) => t.id === doomed.id));
    await page.close();
  });

  test("an address naming no page says so and leads home", async () => {
    const page = await newPage();
    const entry = new EntryPage(page, server.origin);
    await entry.goto("没有这一页");
    await page.getByText("档案不存在").waitFor();
    await page.getByText("找不到 slug: 没有这一页").waitFor();
    assert.deepEqual(await screenshotBothThemes(page, "entry-not-found"), []);
    await page.getByRole("link", { name: "返回首页" }).click();
    await page.waitForURL(server.origin + "/");
    await page.close();
  });
});
