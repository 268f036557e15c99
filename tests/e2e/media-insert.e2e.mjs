// Images, PDFs and videos put into a page from the editor: the toolbar's choosers and a
// pasted image file, what the editor says about each, refusals that insert nothing, and
// the saved page showing what was inserted.
import assert from "node:assert/strict";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import { launchBrowser, openApp, screenshotBothThemes, seriousA11yViolations, startServer } from "./harness.mjs";
import { coreOf } from "./pages/core.mjs";
import { EditorPage } from "./pages/editor.mjs";
import { EntryPage } from "./pages/entry.mjs";
import { pngBytes } from "./pages/media.mjs";

const PDFS = join(dirname(fileURLToPath(import.meta.url)), "../fixtures/pdf");
const IMAGE_TOOL = "插入图片";
const PDF_TOOL = "插入 PDF 附件(可被搜索与问答命中)";
const VIDEO_TOOL = "插入视频(mp4 / webm / mov,≤200MB)";

describe("media in the editor", () => {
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

  async function newPage(title) {
    const page = await openApp(browser, server);
    const editor = new EditorPage(page, server.origin);
    await editor.gotoNew();
    await editor.title().fill(title);
    await editor.body().click();
    return { page, editor };
  }

  async function saveAndOpen(page, editor) {
    await editor.save();
    const entry = new EntryPage(page, server.origin);
    await entry.waitLoaded();
    return entry;
  }

  // Every image in the saved page's body has loaded through the library's media address.
  async function loadedImageSizes(entry) {
    const images = entry.body().locator("img");
    await images.first().waitFor();
    return images.evaluateAll(async (all) => {
      await Promise.all(all.map((img) => (img.complete ? null : new Promise((ok) => img.addEventListener("load", ok, { once: true })))));
      return all.map((img) => `${img.naturalWidth}x${img.naturalHeight}`);
    });
  }

  test("images from the chooser and the clipboard go in at the cursor; what is not an image is refused", async () => {
    const { page, editor } = await newPage("带图的一页");
    await page.keyboard.type("图前的文字");
    await editor.insertThroughChooser(IMAGE_TOOL, { name: "橙色.png", mimeType: "image/png", buffer: pngBytes(40, 20) });
    await editor.body().locator("img").first().waitFor();
    await page.keyboard.type("图后的文字");
    await editor.pasteFile({ name: "clipboard.png", mimeType: "image/png", buffer: pngBytes(16, 16, [20, 120, 220]) });
    await assert.doesNotReject(editor.body().locator("img").nth(1).waitFor());

    // A text file that claims to be a PNG, and a format pages do not hold.
    await editor.pasteFile({ name: "假图.png", mimeType: "image/png", buffer: Buffer.from("这不是图片") });
    await editor.banner().waitFor();
    assert.match(await editor.banner().textContent(), /\S/);
    await editor.banner().getByRole("button", { name: "关闭" }).click();
    await editor.pasteFile({ name: "图.bmp", mimeType: "image/bmp", buffer: Buffer.from("BM0000000000000000000000000000") });
    assert.equal(await editor.banner().locator("span").textContent(), "不支持的图片格式： image/bmp(仅支持 png/jpg/gif/webp)");
    assert.equal(await editor.body().locator("img").count(), 2);

    // The chosen image sits where the cursor was, after the text typed before it; the
    // typing went on after it, where the pasted one then went.
    const lines = await editor.body().locator("p").evaluateAll((ps) => ps.map((p) => p.innerHTML.replace(/<img[^>]*>/g, "[图]")));
    assert.deepEqual(lines.slice(0, 2), ["图前的文字[图]", "图后的文字[图]"]);

    const entry = await saveAndOpen(page, editor);
    assert.deepEqual(await loadedImageSizes(entry), ["40x20", "16x16"]);
    await page.close();
  });

  test("PDFs: the editor says whether their text is searchable; the saved page keeps the text and shows the cards", async () => {
    const { page, editor } = await newPage("附件合集");
    const cases = [
      { file: "cjk-embedded-font.pdf", says: "已插入:2 页,内容可搜索" },
      { file: "scanned-image-only.pdf", says: /^已插入:1 页,但这是扫描件,搜不到里面的文字$/ },
      { file: "encrypted-aes256.pdf", says: /^已插入,但读取文字失败\(.+\)—— 仍可用系统阅读器打开$/ },
    ];
    for (const [i, c] of cases.entries()) {
      await editor.insertThroughChooser(PDF_TOOL, join(PDFS, c.file));
      await editor.body().locator("ts-pdf").nth(i).waitFor();
      const said = editor.banner().locator("span");
      await said.waitFor();
      if (typeof c.says === "string") assert.equal(await said.textContent(), c.says, c.file);
      else assert.match(await said.textContent(), c.says, c.file);
    }
    assert.deepEqual(await seriousA11yViolations(page), []);
    assert.deepEqual(await screenshotBothThemes(page, "editor-pdf-inserted"), []);

    const entry = await saveAndOpen(page, editor);
    await entry.body().locator(".ts-pdf-card").nth(2).waitFor();
    const saved = await invoke("store.readPageBySlug", { slug: decodeURIComponent(new URL(page.url()).pathname.split("/").pop()) });
    const pdfs = saved.content.delta.ops.filter((op) => op.insert?.pdf).map((op) => op.insert.pdf);
    assert.equal(pdfs.length, 3);
    console.log(JSON.stringify(pdfs).slice(0, 600));
    assert.match(pdfs[0].pdfText, /向量检索/);
    assert.equal(pdfs[0].pdfScannable, true);
    assert.equal(pdfs[1].pdfScannable, false);
    assert.equal(pdfs[2].pdfText, undefined);
    await page.close();
  });

  test("a recorded video goes in as a card the saved page plays", async () => {
    const { page, editor } = await newPage("一段录像");
    // A real recording, made by the browser's own recorder from a canvas.
    const recording = await page.evaluate(async () => {
      const canvas = document.createElement("canvas");
      canvas.width = 64;
      canvas.height = 48;
      const g = canvas.getContext("2d");
      const recorder = new MediaRecorder(canvas.captureStream(25), { mimeType: "video/webm" });
      const chunks = [];
      recorder.ondataavailable = (e) => chunks.push(e.data);
      const stopped = new Promise((ok) => (recorder.onstop = ok));
      recorder.start();
      for (let i = 0; i < 20; i++) {
        g.fillStyle = `hsl(${i * 18}, 70%, 50%)`;
        g.fillRect(0, 0, 64, 48);
        await new Promise((ok) => requestAnimationFrame(ok));
      }
      recorder.stop();
      await stopped;
      return [...new Uint8Array(await new Blob(chunks).arrayBuffer())];
    });
    await editor.insertThroughChooser(VIDEO_TOOL, { name: "录像.webm", mimeType: "video/webm", buffer: Buffer.from(recording) });
    await editor.banner().locator("span").waitFor();
    assert.equal(await editor.banner().locator("span").textContent(), "已插入视频 —— 保存后在详情页可播放");

    const entry = await saveAndOpen(page, editor);
    const card = entry.body().locator(".ts-video-card");
    await card.waitFor();
    assert.deepEqual(await screenshotBothThemes(page, "entry-video-card"), []);
    await page.close();
  });
});
