// Media and Markdown export in browser mode, with the native dialogs answered from a file:
// a PDF's text found by the sidebar search, the library exported from the settings card
// (group folders, front matter, media links that resolve on disk, no PDF), one page
// exported from its row menu, the palette's export, and the clean-up of unreferenced
// attachments.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import { launchBrowser, screenshotBothThemes, seriousA11yViolations, startServer } from "./harness.mjs";
import { coreOf, eventually, libraryDirOf, seedLibrary } from "./pages/core.mjs";
import { EntryPage } from "./pages/entry.mjs";
import { Sidebar } from "./pages/sidebar.mjs";

const FIXTURES = join(dirname(fileURLToPath(import.meta.url)), "../fixtures/pdf");

function filesBelow(dir) {
  const out = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) out.push(...filesBelow(path));
    else out.push(path);
  }
  return out;
}

describe("media and Markdown export", () => {
  let server;
  let browser;
  let invoke;
  let work;
  let answers;
  let library;
  let orphanName;

  // Queues answers for the next native dialogs.
  const answer = (...queue) => writeFileSync(answers, JSON.stringify(queue));
  const asked = () =>
    existsSync(answers + ".log")
      ? readFileSync(answers + ".log", "utf8").trim().split("\n").map((l) => JSON.parse(l))
      : [];

  before(async () => {
    work = mkdtempSync(join(tmpdir(), "tessaron-media-e2e-"));
    answers = join(work, "dialogs.json");
    answer();
    server = await startServer({ dialogAnswers: answers });
    invoke = coreOf(server);
    library = libraryDirOf(server);
    const { groups } = await seedLibrary(server, {
      groups: [{ name: "读书" }, { name: "小说", parent: "读书" }],
      pages: [{ title: "随手记", body: "没有附件的一页。" }],
    });

    // A PDF stored the way the editor's picker stores it: a picked file (here inside the
    // application data folder, which the scope allows), its text extracted by the job.
    const picked = join(server.dataDir, "appdata", "季度报告.pdf");
    mkdirSync(dirname(picked), { recursive: true });
    copyFileSync(join(FIXTURES, "cjk-embedded-font.pdf"), picked);
    const { jobId } = await invoke("media.savePdfAttachment", { path: picked });
    const pdf = await eventually(async () => {
      const status = await invoke("jobs.status", { jobId });
      assert.equal(status.state, "done");
      return status.result;
    });
    const png = Buffer.from("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d4944415478da63f8cfc0f01f0005000201a5f1b05a0000000049454e44ae426082", "hex");
    const image = await invoke("media.insertImage", { base64: png.toString("base64"), mediaType: "image/png", fileName: "dot.png" });
    const delta = {
      ops: [
        { insert: "读书笔记,附件在下面。\n" },
        { insert: { image: image.path } },
        { insert: "\n" },
        { insert: { pdf: pdf.embed } },
        { insert: "\n" },
      ],
    };
    const text = await invoke("content.deltaToText", { delta });
    const record = {
      schemaVersion: 2, id: "with-media", slug: "with-media", title: "年度报告", pageTypes: ["note"],
      content: { delta, text }, summary: "", tags: ["报告"], related: [], mergedFrom: [], mergedInto: [],
      outgoingRelations: [], unresolvedRelations: [], groupId: groups["小说"],
      createdAt: "2026-03-02T00:00:00.000Z", updatedAt: "2026-03-02T00:00:00.000Z", version: 1,
    };
    writeFileSync(join(library, "pages", "with-media.json"), JSON.stringify(record, null, 2));
    await invoke("store.rebuildManifest");

    // An attachment no page uses any more, stored two hours ago.
    orphanName = "e".repeat(64) + ".png";
    writeFileSync(join(library, "media", orphanName), png);
    const old = new Date(Date.now() - 2 * 3600 * 1000);
    utimesSync(join(library, "media", orphanName), old, old);

    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  async function openApp(path = "/") {
    const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
    const page = await context.newPage();
    await page.goto(server.origin + path + "?token=" + server.token);
    return { context, page };
  }

  test("a word found only inside the PDF is found by the search", async () => {
    const { context, page } = await openApp();
    try {
      const sidebar = new Sidebar(page);
      await sidebar.tree.waitFor();
      await sidebar.typeSearch("向量检索");
      const body = sidebar.section("正文");
      await body.waitFor();
      assert.deepEqual(await body.getByRole("button").allTextContents().then((t) => t.map((s) => s.includes("年度报告"))), [true]);
    } finally {
      await context.close();
    }
  });

  test("the settings card exports the library into the chosen folder", async () => {
    const { context, page } = await openApp("/settings");
    try {
      const target = join(work, "export");
      mkdirSync(target);
      answer(target);
      const card = page.getByRole("region", { name: "导出 Markdown" });
      await card.getByText("把全部档案导出成标准 .md 文件, 目录结构跟你的分组一致,图片放在 media/ 里。").waitFor();
      await card.getByRole("button", { name: "导出 Markdown 文件夹" }).click();
      await card.getByText("导出成功:2 篇档案、1 张图片").waitFor();
      assert.deepEqual(asked().at(-1), { kind: "pick", title: "选择导出文件夹", directory: true });

      const files = filesBelow(target).map((f) => relative(target, f)).sort();
      const md = readFileSync(join(target, "读书/小说/年度报告.md"), "utf8");
      assert.match(md, /^---\ntitle: "年度报告"\ntags: \["报告"\]\ncreatedAt: "2026-03-02T00:00:00.000Z"\n---\n\n读书笔记,附件在下面。\n/);
      // Every media link resolves against the export folder; the PDF is not exported.
      const links = [...md.matchAll(/!\[\]\(([^)]+)\)/g)].map((m) => m[1]);
      assert.equal(links.length, 1);
      for (const link of links) assert.ok(existsSync(join(target, link)), link);
      assert.deepEqual(files, ["media/" + links[0].slice(6), "读书/小说/年度报告.md", "随手记.md"].sort());
      assert.deepEqual(await screenshotBothThemes(page, "settings-export-card"), []);
      assert.deepEqual(await seriousA11yViolations(page), []);
    } finally {
      await context.close();
    }
  });

  test("one page from its row menu, and the library from the palette", async () => {
    const { context, page } = await openApp();
    try {
      const sidebar = new Sidebar(page);
      await sidebar.tree.waitFor();
      // Root groups start open; the nested one is opened by a click.
      await sidebar.waitForRow("小说");
      await sidebar.row("小说").click();
      await sidebar.waitForRow("年度报告");
      const single = join(work, "single", "报告.md");
      mkdirSync(dirname(single), { recursive: true });
      answer(single);
      await sidebar.menuItem("年度报告", "导出为 Markdown");
      await page.getByText("已导出:" + single).waitFor();
      assert.deepEqual(asked().at(-1), { kind: "save", title: "导出为 Markdown", defaultPath: "年度报告.md" });
      assert.match(readFileSync(single, "utf8"), /title: "年度报告"/);
      assert.ok(filesBelow(join(work, "single", "media")).length === 1);

      // Cancelled: nothing happens, no message.
      answer(null);
      await page.keyboard.press("Control+k");
      const palette = page.getByRole("dialog", { name: "命令面板" });
      await palette.getByRole("combobox").fill("导出");
      await palette.getByRole("option", { name: /导出 Markdown 文件夹/ }).click();
      await eventually(() => assert.equal(asked().at(-1).title, "选择导出文件夹"));
      const target = join(work, "from-palette");
      mkdirSync(target);
      answer(target);
      await page.keyboard.press("Control+k");
      await page.getByRole("dialog", { name: "命令面板" }).getByRole("combobox").fill("导出");
      await page.getByRole("dialog", { name: "命令面板" }).getByRole("option", { name: /导出 Markdown 文件夹/ }).click();
      await page.getByText("导出成功:2 篇档案、1 张图片").waitFor();
      assert.ok(existsSync(join(target, "随手记.md")));
    } finally {
      await context.close();
    }
  });

  test("the page view exports its page, says where, and a cancel leaves no status", async () => {
    const { context, page } = await openApp("/entry/with-media");
    try {
      const entry = new EntryPage(page, server.origin);
      await entry.waitLoaded();
      const exportButton = page.getByRole("button", { name: "导出", exact: true });
      answer(null);
      await exportButton.click();
      await eventually(() => assert.equal(asked().at(-1).title, "导出为 Markdown"));
      await assert.doesNotReject(exportButton.and(page.locator(":enabled")).waitFor());
      assert.equal(await page.locator(".entry-export-status").count(), 0);

      const file = join(work, "from-entry", "年度报告.md");
      mkdirSync(dirname(file), { recursive: true });
      answer(file);
      await exportButton.click();
      await page.getByRole("status").filter({ hasText: "已导出:" + file }).waitFor();
      assert.match(readFileSync(file, "utf8"), /^---\ntitle: "年度报告"/);
      assert.deepEqual(await screenshotBothThemes(page, "entry-exported"), []);

      // A place that cannot be written (under a file, not a folder): the error, in the same place.
      answer(join(file, "x.md"));
      await exportButton.click();
      await page.locator(".entry-export-status.failed").waitFor();
      assert.notEqual((await page.locator(".entry-export-status.failed").textContent()).trim(), "");
      assert.deepEqual(await screenshotBothThemes(page, "entry-export-failed"), []);
      assert.deepEqual(await seriousA11yViolations(page), []);
    } finally {
      await context.close();
    }
  });

  test("the attachment card removes only what no page uses", async () => {
    const { context, page } = await openApp("/settings");
    try {
      const card = page.getByRole("region", { name: "附件存储" });
      await card.getByTestId("media-usage").filter({ hasNotText: "…" }).waitFor();
      await card.getByRole("button", { name: "清理未引用的附件" }).click();
      await page.getByText("清理了 1 个未被引用的附件").waitFor();
      await page.getByText("这些附件已经没有任何档案引用").waitFor();
      assert.ok(!existsSync(join(library, "media", orphanName)));
      assert.equal(readdirSync(join(library, "media")).length, 2, "the page's image and PDF stay");
      assert.deepEqual(await screenshotBothThemes(page, "settings-attachment-card"), []);
      await card.getByRole("button", { name: "清理未引用的附件" }).click();
      await page.getByText("没有可清理的附件").waitFor();
    } finally {
      await context.close();
    }
  });
});
