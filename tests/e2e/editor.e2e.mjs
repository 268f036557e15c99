// The page editor: pasting, the [[ picker's keys and its create entry, resizing images,
// full screen, and saves that must not lose text (another window saved first, the
// library folder went away, leaving with unsaved changes).
import assert from "node:assert/strict";
import { renameSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { launchBrowser, openApp, screenshotBothThemes, startServer } from "./harness.mjs";
import { coreOf, libraryDirOf } from "./pages/core.mjs";
import { EditorPage } from "./pages/editor.mjs";
import { EntryPage } from "./pages/entry.mjs";
import { makePage, paragraphs } from "./pages/library.mjs";
import { pngBytes, storeMedia } from "./pages/media.mjs";

describe("page editor", () => {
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

  async function openEditor(id, context = browser) {
    const page = await openApp(context, server);
    const editor = new EditorPage(page, server.origin);
    if (id) await editor.gotoEdit(id);
    else await editor.gotoNew();
    return { page, editor };
  }

  test("pasted markup keeps each run's links and formats", async () => {
    const note = await makePage(server, { title: "粘贴目标", delta: paragraphs("") });
    const { page, editor } = await openEditor(note.id);
    await editor.body().click();
    await editor.pasteHtml(
      '<ul><li>Visit <a href="https://a.example/">A</a> today and <a href="https://b.example/">B</a></li></ul>' +
        "<blockquote><p>plain <b>bold</b> plain</p></blockquote>" +
        '<h2>Read <a href="https://g.example/">the guide</a></h2><p>x<script>alert(1)</script><img src=x onerror="alert(2)"></p>',
      "plain fallback",
    );
    const item = editor.body().locator("li", { hasText: "Visit" });
    await item.waitFor();
    assert.deepEqual(await item.locator("a").evaluateAll((as) => as.map((a) => [a.textContent, a.getAttribute("href")])), [
      ["A", "https://a.example/"],
      ["B", "https://b.example/"],
    ]);
    assert.equal(await editor.body().locator("blockquote strong").textContent(), "bold");
    assert.equal(await editor.body().locator("blockquote").textContent(), "plain bold plain");
    assert.equal(await editor.body().locator("h2 a").textContent(), "the guide");
    assert.equal(await editor.body().locator("script, img[onerror]").count(), 0);
    // A document copied inside the editor pastes back as the same document.
    await page.keyboard.press("Control+a");
    await page.keyboard.press("Control+c");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Control+v");
    await page.waitForFunction(() => document.querySelectorAll(".ql-editor blockquote strong").length === 2);
    await page.close();
  });

  test("the [[ picker follows the keyboard, can be dismissed, and creates a missing page", async () => {
    await makePage(server, { title: "Alpha 笔记" });
    await makePage(server, { title: "Alpha 进阶" });
    const { page, editor } = await openEditor(null);
    await editor.title().fill("用键盘链接");
    await editor.body().click();
    await page.keyboard.type("见 [[alpha");
    const picker = editor.picker();
    const options = picker.getByRole("option");
    await options.nth(2).waitFor();
    assert.equal(await options.nth(2).textContent(), "创建新页面『alpha』");
    await page.keyboard.press("ArrowDown");
    assert.equal(await picker.locator('[aria-selected="true"]').count(), 1);
    assert.match(await options.nth(1).getAttribute("aria-selected"), /true/);
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowUp");
    assert.match(await options.nth(2).getAttribute("aria-selected"), /true/, "moving up from the first wraps to the last");
    // Escape closes it; moving inside the same [[ keeps it closed; typing opens it again.
    await page.keyboard.press("Escape");
    await picker.waitFor({ state: "detached" });
    await page.keyboard.press("ArrowLeft");
    await page.waitForTimeout(200);
    assert.equal(await picker.count(), 0);
    await page.keyboard.press("End");
    await page.keyboard.type(" 全新");
    await picker.waitFor();
    // A closing bracket ends it.
    await page.keyboard.type("]");
    await picker.waitFor({ state: "detached" });
    await page.keyboard.press("Backspace");
    await picker.getByText("创建新页面『alpha 全新』").waitFor();
    await picker.getByText("创建新页面『alpha 全新』").click();
    await picker.waitFor({ state: "detached" });
    const link = editor.body().locator('a[href^="wikilink://"]');
    assert.equal(await link.textContent(), "alpha 全新");
    const created = await invoke("store.readPageBySlug", { slug: "alpha-全新" });
    assert.deepEqual(created.pageTypes, ["note"]);
    // The first link ever made is celebrated once.
    await page.getByText("已建立双向链接").waitFor();
    await editor.save();
    await page.waitForURL(/\/entry\//);
    await page.close();
  });

  test("images can be resized with their corner handles", async () => {
    const image = storeMedia(libraryDirOf(server), pngBytes(400, 200, [30, 90, 200]), "png");
    const note = await makePage(server, { title: "有图可缩放", delta: { ops: [{ insert: "图：\n" }, { insert: { image } }, { insert: "\n后文\n" }] } });
    const { page, editor } = await openEditor(note.id);
    const img = editor.body().locator("img");
    await page.waitForFunction(() => document.querySelector(".ql-editor img")?.naturalWidth > 0);
    await img.click();
    const handle = page.locator(".image-resize-handle.se");
    await handle.waitFor();
    assert.deepEqual(await screenshotBothThemes(page, "editor-image-handles"), []);
    const box = await handle.boundingBox();
    const start = await img.evaluate((i) => i.getBoundingClientRect().width);
    await page.mouse.move(box.x + 6, box.y + 6);
    await page.mouse.down();
    await page.mouse.move(box.x + 6 - 150, box.y + 6 - 10, { steps: 5 });
    await page.mouse.up();
    await page.waitForFunction((w) => Math.abs(document.querySelector(".ql-editor img").getBoundingClientRect().width - w) < 2, start - 150);
    assert.equal(await img.getAttribute("width"), `${Math.round(start - 150)}px`);
    assert.equal(await img.getAttribute("height"), `${Math.round((start - 150) / 2)}px`, "the aspect ratio is kept");
    // Never below 50 pixels.
    const box2 = await handle.boundingBox();
    await page.mouse.move(box2.x + 6, box2.y + 6);
    await page.mouse.down();
    await page.mouse.move(box2.x - 900, box2.y + 6, { steps: 5 });
    await page.mouse.up();
    await page.waitForFunction(() => document.querySelector(".ql-editor img").getAttribute("width") === "50px");
    await editor.save();
    await page.waitForURL(/\/entry\//);
    const saved = await invoke("store.readPageById", { id: note.id });
    const op = saved.content.delta.ops.find((o) => o.insert?.image === image);
    assert.deepEqual(op.attributes, { width: "50px", height: "25px" });
    await page.close();
  });

  test("full-screen writing, and Escape leaves it", async () => {
    const note = await makePage(server, { title: "全屏写作", delta: paragraphs("一段文字") });
    const { page, editor } = await openEditor(note.id);
    await editor.tool("全屏").click();
    const box = await page.locator(".rich-editor").boundingBox();
    assert.deepEqual([box.x, box.y, box.width, box.height], [0, 0, 1280, 820]);
    assert.deepEqual(await screenshotBothThemes(page, "editor-full-screen"), []);
    await editor.body().click();
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.querySelector(".rich-editor.full-screen"));
    await page.close();
  });

  test("a heading link made in the link dialog jumps to the heading", async () => {
    const note = await makePage(server, {
      title: "带目录的页",
      delta: { ops: [{ insert: "目录\n" }, ...Array.from({ length: 60 }, (_, i) => ({ insert: `段落 ${i}\n` })), { insert: "结论\n", attributes: { header: 2 } }, ...Array.from({ length: 60 }, (_, i) => ({ insert: `结尾 ${i}\n` }))] },
    });
    const { page, editor } = await openEditor(note.id);
    await editor.body().getByText("目录", { exact: true }).click();
    await page.keyboard.press("Home");
    await page.keyboard.press("Shift+End");
    await editor.tool(/^链接$/).click();
    const dialog = page.getByRole("dialog", { name: "链接" });
    await dialog.getByLabel("或链接到本页标题").selectOption("结论");
    assert.deepEqual(await screenshotBothThemes(page, "editor-link-dialog"), []);
    await dialog.getByRole("button", { name: "确定" }).click();
    assert.equal(await editor.body().locator("a").getAttribute("href"), "anchor://" + encodeURIComponent("结论"));
    await editor.save();
    const entry = new EntryPage(page, server.origin);
    await page.waitForURL(/\/entry\//);
    await entry.waitLoaded();
    await entry.body().getByRole("link", { name: "目录" }).click();
    await page.waitForFunction(() => {
      const top = document.querySelector('[id="ts-h-结论"]')?.getBoundingClientRect().top ?? 9999;
      return top >= -2 && top < 120;
    });
    await page.close();
  });

  // Typing is taken in from the changed text alone; what is saved must still be exactly what
  // the editor showed, inside formatted runs, next to links and with characters outside
  // the basic plane.
  test("what is typed into formatted text saves as shown", async () => {
    const note = await makePage(server, {
      title: "格式里打字",
      delta: {
        ops: [
          { insert: "粗体", attributes: { bold: true } },
          { insert: " 普通 " },
          { insert: "链接", attributes: { link: "https://example.com/", italic: true } },
          { insert: " 尾\n" },
          { insert: "第二行\n", attributes: { header: 2 } },
        ],
      },
    });
    const { page, editor } = await openEditor(note.id);
    await editor.body().click();
    // A character outside the basic plane re-reads the whole document: it comes first, so
    // that what follows is only ever taken in from the changed text.
    await page.keyboard.press("Control+Home");
    await page.keyboard.press("End");
    await page.keyboard.type("巴😀 end");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.type("插");
    await page.keyboard.press("Home");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.type("中间 mid");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.type("标题字");
    for (const text of ["粗中间 mid体", "尾巴😀 e插nd", "标题字"]) await editor.body().getByText(text, { exact: false }).first().waitFor();
    const shown = await editor.body().innerHTML();
    await editor.save();
    await page.waitForURL(/\/entry\//);
    await editor.gotoEdit(note.id);
    assert.equal(await editor.body().innerHTML(), shown);
    await page.close();
  });

  test("a save after another window saved asks, and keeps both texts when told to", async () => {
    const shared = await makePage(server, { title: "两个窗口", delta: paragraphs("原文") });
    const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
    const first = await openEditor(shared.id, context);
    const second = await openEditor(shared.id, context);
    await first.editor.body().click();
    await first.page.keyboard.press("Control+End");
    await first.page.keyboard.type(" 第一个窗口的字");
    await first.editor.save();
    await first.page.waitForURL(/\/entry\//);

    await second.editor.body().click();
    await second.page.keyboard.press("Control+End");
    await second.page.keyboard.type(" 第二个窗口的字");
    await second.editor.save();
    const ask = second.page.getByRole("dialog", { name: "档案已在别处修改" });
    await ask.getByText("现在是 v2").waitFor();
    assert.deepEqual(await screenshotBothThemes(second.page, "editor-conflict"), []);
    assert.match((await invoke("store.readPageById", { id: shared.id })).content.text, /第一个窗口的字/, "nothing was overwritten yet");
    await ask.getByRole("button", { name: "继续编辑" }).click();
    await second.editor.body().getByText(/第二个窗口的字/).waitFor();
    await second.editor.save();
    await second.page.getByRole("dialog", { name: "档案已在别处修改" }).getByRole("button", { name: "另存为新档案" }).click();
    await second.page.waitForURL(server.origin + "/entry/" + encodeURIComponent("两个窗口副本"));
    const copy = await invoke("store.readPageBySlug", { slug: "两个窗口副本" });
    assert.match(copy.content.text, /第二个窗口的字/);
    assert.match((await invoke("store.readPageById", { id: shared.id })).content.text, /第一个窗口的字/);

    // Overwriting is a choice the person makes.
    const third = await openEditor(shared.id, context);
    await invoke("store.updatePage", { id: shared.id, title: "两个窗口", delta: paragraphs("别处又改了") });
    await third.editor.body().click();
    await third.page.keyboard.type("我的版本 ");
    await third.editor.save();
    await third.page.getByRole("dialog", { name: "档案已在别处修改" }).getByRole("button", { name: "覆盖保存" }).click();
    await third.page.waitForURL(/\/entry\//);
    assert.match((await invoke("store.readPageById", { id: shared.id })).content.text, /我的版本/);
    await context.close();
  });

  test("leaving with unsaved changes asks first", async () => {
    const note = await makePage(server, { title: "未保存", delta: paragraphs("原样") });
    const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
    await page.goto(server.url);
    const entry = new EntryPage(page, server.origin);
    await entry.goto(note.slug);
    await page.getByRole("button", { name: "编辑", exact: true }).click();
    const editor = new EditorPage(page, server.origin);
    await editor.body().getByText("原样").waitFor();
    await editor.body().click();
    await page.keyboard.type("新写的字 ");
    await page.getByRole("button", { name: "取消" }).click();
    const ask = page.getByRole("dialog", { name: "有未保存的修改" });
    assert.deepEqual(await screenshotBothThemes(page, "editor-unsaved"), []);
    await ask.getByRole("button", { name: "留下继续编辑" }).click();
    assert.match(page.url(), /\/edit\//);
    await editor.body().getByText(/新写的字/).waitFor();
    await page.goBack();
    await ask.getByRole("button", { name: "放弃修改并离开" }).click();
    await page.waitForURL((u) => !u.pathname.startsWith("/edit/"));
    assert.doesNotMatch((await invoke("store.readPageById", { id: note.id })).content.text, /新写的字/);
    await page.close();
  });

  test("a save that fails keeps the text and says why", async () => {
    const { page, editor } = await openEditor(null);
    // Saving on the empty title is refused before anything is written.
    await editor.body().click();
    await page.keyboard.type("写了很久的一段");
    await editor.title().fill("   ");
    await editor.save();
    await editor.error().getByText("标题不能为空").waitFor();

    const note = await makePage(server, { title: "库会消失", delta: paragraphs("旧文") });
    await editor.gotoEdit(note.id);
    await editor.body().click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type(" 不能丢的新字");
    const moved = libraryDirOf(server) + "-moved";
    renameSync(libraryDirOf(server), moved);
    try {
      await editor.save();
      await editor.error().getByText(/档案库文件夹已不在原处/).waitFor();
      assert.deepEqual(await screenshotBothThemes(page, "editor-save-failed"), []);
      await editor.body().getByText(/不能丢的新字/).waitFor();
      assert.match(page.url(), /\/edit\//);
    } finally {
      renameSync(moved, libraryDirOf(server));
    }
    // With the folder back, the same content saves.
    await editor.save();
    await page.waitForURL(/\/entry\//);
    assert.match((await invoke("store.readPageById", { id: note.id })).content.text, /不能丢的新字/);
    await page.close();
  });
});
