// The page reader: hostile and broken bodies stay inert, library media load through the
// local-file address and nothing else, the PDF viewer and the video card.
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchBrowser, screenshotBothThemes, startServer } from "./harness.mjs";
import { libraryDirOf } from "./pages/core.mjs";
import { EditorPage } from "./pages/editor.mjs";
import { EntryPage } from "./pages/entry.mjs";
import { makePage } from "./pages/library.mjs";
import { pdfBytes, pngBytes, storeMedia } from "./pages/media.mjs";

const FIXTURES = new URL("../fixtures/pages/", import.meta.url).pathname;

describe("page reader", () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    mkdirSync(join(libraryDirOf(server), "pages"), { recursive: true });
    for (const name of ["hostile-page.json", "broken-delta.json"]) copyFileSync(join(FIXTURES, name), join(libraryDirOf(server), "pages", name));
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  // A page that records every dialog and script error instead of letting the test pass.
  async function watchedPage() {
    const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
    const incidents = [];
    page.on("dialog", async (d) => {
      incidents.push(`dialog: ${d.message()}`);
      await d.dismiss();
    });
    page.on("pageerror", (e) => incidents.push(`script error: ${e.message}`));
    await page.goto(server.url);
    return { page, incidents };
  }

  // Everything the page shows that could run script: script elements, on* attributes,
  // script or data links, frames and objects.
  async function activeContent(page, selector) {
    return page.locator(selector).evaluate((root) => {
      const found = [];
      for (const el of [root, ...root.querySelectorAll("*")]) {
        const tag = el.tagName.toLowerCase();
        if (["script", "iframe", "object", "embed", "frame", "base", "meta", "form"].includes(tag)) found.push(`<${tag}>`);
        for (const a of el.attributes) {
          if (a.name.startsWith("on")) found.push(`${tag}[${a.name}]`);
          if (["href", "src", "action", "formaction", "xlink:href"].includes(a.name) && /^\s*(javascript|vbscript|data:text)/i.test(a.value))
            found.push(`${tag}[${a.name}=${a.value}]`);
        }
      }
      return found;
    });
  }

  test("a page with a hostile body renders inert, in the reader and in the editor", async () => {
    const { page, incidents } = await watchedPage();
    const entry = new EntryPage(page, server.origin);
    await entry.goto("hostile-page");
    await entry.body().getByText("END OF HOSTILE PAGE").waitFor();
    // The markup in the text is shown as text.
    await entry.body().getByText("<script>alert('text')</script><img src=x onerror=alert('text2')>").waitFor();
    assert.equal(await entry.title().textContent(), "<img src=x onerror=alert('title')>敌意页面");
    assert.deepEqual(await activeContent(page, ".entry"), []);
    // Links that failed the filter are plain text; attachment cards with bad paths never open anything.
    assert.equal(await entry.body().getByRole("link", { name: "script link" }).count(), 0);
    assert.equal(await page.locator(".entry-meta").getByRole("link", { name: "来源" }).count(), 0, "a script source address is not offered");
    assert.deepEqual(await screenshotBothThemes(page, "entry-hostile"), []);

    const editor = new EditorPage(page, server.origin);
    await editor.gotoEdit("hostile-page");
    await editor.body().getByText("END OF HOSTILE PAGE").waitFor();
    assert.deepEqual(await activeContent(page, ".rich-editor-body"), []);
    for (const href of await editor.body().locator("a").evaluateAll((as) => as.map((a) => a.getAttribute("href")))) {
      assert.match(href, /^(https?:|wikilink:|about:blank)/, `editor link ${href}`);
    }
    await page.waitForTimeout(300);
    assert.deepEqual(incidents, []);
    await page.close();
  });

  test("a broken body shows what can be shown and the editor opens it", async () => {
    const { page, incidents } = await watchedPage();
    const entry = new EntryPage(page, server.origin);
    await entry.goto("broken-delta");
    await entry.body().getByText("能读的一行").waitFor();
    await entry.body().getByText("第二行").waitFor();
    const editor = new EditorPage(page, server.origin);
    await editor.gotoEdit("broken-delta");
    await editor.body().getByText("能读的一行").waitFor();
    assert.deepEqual(incidents, []);
    await page.close();
  });

  test("library images load through the local-file address, and only they do", async () => {
    const image = storeMedia(libraryDirOf(server), pngBytes(320, 180), "png");
    const withImage = await makePage(server, {
      title: "带图的页",
      delta: { ops: [{ insert: "前文\n" }, { insert: { image } }, { insert: "\n" }, { insert: "行内 " }, { insert: { image } }, { insert: " 小图\n" }] },
    });
    const { page, incidents } = await watchedPage();
    const response = await page.goto(server.origin + "/entry/" + encodeURIComponent(withImage.slug));
    const csp = response.headers()["content-security-policy"];
    assert.match(csp, /(^|; )img-src 'self' data: blob:(;|$)/, "images from the page's own origin (the local-file address), data: and blob: only");
    const entry = new EntryPage(page, server.origin);
    await entry.waitLoaded();
    const block = entry.body().locator("img:not(.ts-inline-img)");
    await page.waitForFunction(() => [...document.querySelectorAll(".ts-reader-body img")].every((i) => i.complete && i.naturalWidth > 0));
    assert.equal(await block.getAttribute("src"), "/" + image);
    assert.equal(await entry.body().locator("img.ts-inline-img").count(), 1);
    await block.click();
    const lightbox = page.getByRole("dialog", { name: "图片预览" });
    await lightbox.waitFor();
    await page.keyboard.press("Escape");
    await lightbox.waitFor({ state: "detached" });

    // The address needs the launch token and serves nothing outside the media folder.
    const stranger = await browser.newContext();
    assert.equal((await stranger.request.get(server.origin + "/" + image)).status(), 403);
    await stranger.close();
    for (const path of ["/media/../manifest.json", "/media/%2e%2e/manifest.json", "/media/manifest.json", "/" + image.replace(".png", ".PNG")]) {
      assert.equal((await page.request.get(server.origin + path)).status(), 404, path);
    }
    assert.deepEqual(incidents, []);
    await page.close();
  });

  test("a PDF attachment opens in the page through pdf.js", async () => {
    const bytes = pdfBytes(3, "Hello PDF");
    const pdf = storeMedia(libraryDirOf(server), bytes, "pdf");
    const withPdf = await makePage(server, {
      title: "带 PDF 的页",
      delta: {
        ops: [
          { insert: "附件如下\n" },
          { insert: { pdf: { path: pdf, pdfPages: 3, pdfBytes: bytes.length, pdfScannable: false, name: "季度报告" } } },
          { insert: "\n" },
          { insert: { pdf: { path: "media/" + "f".repeat(64) + ".pdf", pdfPages: 900, pdfBytes: 20971521, pdfScannable: true } } },
          { insert: "\n" },
        ],
      },
    });
    const { page, incidents } = await watchedPage();
    const entry = new EntryPage(page, server.origin);
    await entry.goto(withPdf.slug);
    const card = entry.body().locator(".ts-pdf-card").first();
    await card.getByText("季度报告").waitFor();
    // The card answers the keyboard like a button.
    await card.focus();
    await page.keyboard.press("Enter");
    const viewer = page.getByRole("region", { name: /PDF 预览/ });
    await viewer.getByText("1 / 3").waitFor();
    await viewer.getByText("扫描件 · 搜不到文字").waitFor();
    await page.waitForFunction(() => {
      const c = document.querySelector(".ts-pdf-pagearea canvas");
      if (!c || c.width === 0) return false;
      const data = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
      for (let i = 0; i < data.length; i += 4) if (data[i] < 128) return true; // some dark text was drawn
      return false;
    });
    await viewer.getByRole("button", { name: "下一页" }).click();
    await viewer.getByText("2 / 3").waitFor();
    const zoomOut = viewer.getByRole("button", { name: "缩小" });
    for (const shown of ["80%", "60%", "40%"]) {
      await zoomOut.click();
      await viewer.getByText(shown).waitFor();
    }
    assert.equal(await zoomOut.isDisabled(), true, "40% is the smallest");
    assert.deepEqual(await screenshotBothThemes(page, "pdf-viewer"), []);
    await page.getByRole("button", { name: "收起预览" }).click();
    await viewer.waitFor({ state: "detached" });

    // Above the preview limit nothing is loaded: the fallback card says why.
    await entry.body().locator(".ts-pdf-card").nth(1).click();
    const fallback = page.locator(".ts-pdf-fallback");
    await fallback.getByText(/^文件较大 · 用系统默认阅读器打开 · 共 900 页 · 20 MB$/).waitFor();
    // The file is not in the library: opening it with the system says so.
    await fallback.getByRole("button", { name: "用系统应用打开" }).click();
    await fallback.getByText("文件已不在这个档案库里(可能换了存储位置)").waitFor();
    assert.deepEqual(incidents, []);
    await page.close();
  });

  test("a video that cannot be played offers the system's player", async () => {
    const missing = "media/" + "e".repeat(64) + ".mp4";
    const withVideo = await makePage(server, {
      title: "带视频的页",
      delta: { ops: [{ insert: { localVideo: { path: missing, videoBytes: 1048576, videoDurationSec: 75 } } }, { insert: "\n" }] },
    });
    const { page, incidents } = await watchedPage();
    const entry = new EntryPage(page, server.origin);
    await entry.goto(withVideo.slug);
    await entry.body().locator(".ts-video-card").click();
    const card = page.getByRole("region", { name: /视频：/ });
    await card.getByText("1 分 15 秒 · 1.0 MB").waitFor();
    await card.getByText("内嵌播放不可用").waitFor();
    await card.getByText("视频加载失败(文件被移走、尚未同步到本机,或格式不受支持)").waitFor();
    assert.deepEqual(await screenshotBothThemes(page, "video-card-fallback"), []);
    await card.getByRole("button", { name: "用系统应用打开" }).click();
    await card.getByText("文件已不在这个档案库里(可能换了存储位置或还没同步下来)").waitFor();
    await page.getByRole("button", { name: "收起播放" }).click();
    assert.deepEqual(incidents, []);
    await page.close();
  });
});
