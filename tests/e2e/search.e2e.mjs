// Live search in the sidebar: Chinese and Latin terms, sections with highlighted
// snippets, a hit opening its page, the library's changes showing up without a reload,
// and text of any content answering without an error.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchBrowser, screenshotBothThemes, startServer } from "./harness.mjs";
import { coreOf, seedLibrary } from "./pages/core.mjs";
import { Sidebar, recordUsage, usageEvents } from "./pages/sidebar.mjs";

const FILLER = "这是一段很长的背景说明，用来把命中的词推到正文的中间位置。".repeat(3);

describe("sidebar search", () => {
  let server;
  let browser;
  let invoke;
  let pages;
  before(async () => {
    server = await startServer();
    invoke = coreOf(server);
    ({ pages } = await seedLibrary(server, {
      groups: [{ name: "Graph 研究" }],
      pages: [
        { title: "机器学习入门", slug: "ml", body: "深度学习是机器学习的一个分支。", tags: ["AI"] },
        { title: "Graph theory notes", slug: "graph-notes", body: "Vertices and edges.", group: "Graph 研究" },
        { title: "算法笔记", slug: "algo", body: FILLER + "拓扑排序适用于有向无环图。" + FILLER },
        { title: "Reading list", slug: "reading", body: "Nothing about it here.", tags: ["graph-theory"] },
        { title: "Intro", slug: "intro", body: "A gentle intro to graph theory for beginners." },
      ],
    }));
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
    const sidebar = new Sidebar(page);
    await sidebar.tree.waitFor();
    return { context, page, sidebar };
  }

  test("Chinese and Latin terms fill their sections; a hit opens its page with the hit handed over", async () => {
    const { context, page, sidebar } = await openPage();
    try {
      // A word found only in one body: only the body section, with the word marked in a
      // snippet that starts inside the text.
      await sidebar.typeSearch("拓扑");
      const body = sidebar.section("正文");
      await body.waitFor();
      assert.deepEqual(await sidebar.results().getByRole("region").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label"))), ["正文"]);
      const snippet = body.locator(".search-snippet");
      assert.match(await snippet.textContent(), /^….*拓扑排序.*…$/);
      assert.deepEqual(await snippet.locator("mark").allTextContents(), ["拓扑"]);

      // Latin: groups by name, titles, other pages by tag, then body hits of the rest.
      await sidebar.typeSearch("Graph");
      await sidebar.section("标签").waitFor();
      assert.deepEqual(await sidebar.section("分组").locator(".k-badge").allTextContents(), ["📁 Graph 研究"]);
      assert.deepEqual(await sidebar.section("标题").getByRole("button").allTextContents(), ["Graph theory notes"]);
      assert.deepEqual(await sidebar.section("标签").getByRole("button").allTextContents(), ["Reading list"]);
      await sidebar.section("正文").getByRole("button", { name: /Intro/ }).waitFor();
      assert.equal(await sidebar.root.locator(".library-header h2").textContent(), "档案 2");
      assert.deepEqual(await screenshotBothThemes(page, "search-results"), []);

      // The usage event counts, never the words.
      const searches = (await usageEvents(page)).filter((e) => e.event === "search.execute");
      assert.deepEqual(searches.at(-1).props, { queryLen: 5, titleHits: 1, tagHits: 1, bodyHits: 1 });
      assert.ok(searches.every((e) => !JSON.stringify(e).includes("拓扑") && !JSON.stringify(e).includes("graph")));

      // A click on a hit opens the page and tells it what to bring into sight.
      await sidebar.typeSearch("拓扑");
      await sidebar.section("正文").getByRole("button", { name: /算法笔记/ }).click();
      await page.waitForURL(server.origin + "/entry/algo");
      assert.equal(await page.evaluate(() => history.state?.usr?.searchHit?.query), "拓扑");
      // Escape in the box clears it and the tree comes back.
      await sidebar.search.press("Escape");
      await sidebar.tree.waitFor();
    } finally {
      await context.close();
    }
  });

  test("the results follow the library's changes without a reload", async () => {
    const { context, sidebar } = await openPage();
    try {
      await sidebar.typeSearch("拓扑");
      const hits = sidebar.section("正文").getByRole("button");
      await hits.first().waitFor();
      assert.equal(await hits.count(), 1);
      // Another window (here: the core directly) trashes the page, then writes the word
      // into a second page, then restores the first.
      await invoke("store.softDeletePage", { pageId: pages["算法笔记"].id });
      await sidebar.results().getByText("没有匹配的档案").waitFor();
      await invoke("store.updatePage", {
        id: pages["Intro"].id,
        title: "Intro",
        delta: { ops: [{ insert: "拓扑 is sorting of a graph.\n" }] },
      });
      await sidebar.section("正文").getByRole("button", { name: /Intro/ }).waitFor();
      await invoke("store.restorePage", { pageId: pages["算法笔记"].id });
      await sidebar.section("正文").getByRole("button", { name: /算法笔记/ }).waitFor();
      assert.equal(await sidebar.section("正文").getByRole("button").count(), 2);
    } finally {
      await context.close();
    }
  });

  test("text of any content answers without an error", async () => {
    const { context, page, sidebar } = await openPage();
    try {
      const errors = [];
      page.on("pageerror", (e) => errors.push(e.message));
      page.on("console", (m) => m.type() === "warning" && m.text().includes("search failed") && errors.push(m.text()));
      const cases = [
        "(.*)[?+\\",
        "。，！？…—",
        "x".repeat(10000),
        "拓\uD800扑", // a lone surrogate between two characters
        "\uDC00",
      ];
      for (const text of cases) {
        // Set the value as typing would, lone surrogates included (typing cannot make them).
        await sidebar.search.evaluate((input, value) => {
          const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
          setter.call(input, value);
          input.dispatchEvent(new Event("input", { bubbles: true }));
        }, text);
        // The empty state names what was typed (its start, for long text), so this waits
        // for this query's answer.
        await page.waitForFunction(() => {
          const typed = Array.from(document.querySelector('input[aria-label="搜索档案"]').value);
          const named = typed.length > 40 ? typed.slice(0, 40).join("") + "…" : typed.join("");
          return document.querySelector(".library-results .k-empty-text")?.textContent === `标题、标签和正文里都没找到「${named}」`;
        });
      }
      assert.deepEqual(errors, []);
      assert.deepEqual(await screenshotBothThemes(page, "search-nothing-found"), []);

      // Ctrl+F (and Ctrl+Shift+F) focus the box and select what it holds.
      for (const keys of ["Control+f", "Control+Shift+F"]) {
        await page.locator("main").click();
        await page.keyboard.press(keys);
        assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "搜索档案");
        assert.equal(await sidebar.search.evaluate((i) => i.selectionEnd - i.selectionStart), 1);
      }
    } finally {
      await context.close();
    }
  });
});
