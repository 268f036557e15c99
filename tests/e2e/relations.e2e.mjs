// The page view around the body: relations to confirm or ignore, relations whose target
// was not found, merges and splits, annotations, pages created from a link.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchBrowser, openApp, screenshotBothThemes, startServer } from "./harness.mjs";
import { coreOf } from "./pages/core.mjs";
import { EntryPage } from "./pages/entry.mjs";
import { makePage, relate } from "./pages/library.mjs";

describe("page view: relations and merges", () => {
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

  async function open(slug) {
    const page = await openApp(browser, server);
    const entry = new EntryPage(page, server.origin);
    await entry.goto(slug);
    return { page, entry };
  }

  test("confirm one pending relation and ignore another", async () => {
    const source = await makePage(server, { title: "源页" });
    const keep = await makePage(server, { title: "值得保留" });
    const drop = await makePage(server, { title: "不相关" });
    await relate(server, source, [
      { slug: keep.slug, relationType: "builds_on", confidence: 0.45, reason: "同一主题的延伸" },
      { slug: drop.slug, relationType: "related", confidence: 0.4 },
    ]);
    const { page, entry } = await open(source.slug);
    const section = entry.section(/关系网 · 2 条/);
    await section.waitFor();
    await entry.relationRow("值得保留").getByText("待确认").waitFor();
    await entry.relationRow("值得保留").getByText("↳ 同一主题的延伸").waitFor();
    assert.deepEqual(await screenshotBothThemes(page, "entry-relations"), []);

    await entry.relationRow("值得保留").getByRole("button", { name: "确认" }).click();
    await page.waitForFunction(() =>
      [...document.querySelectorAll('[data-testid="relation-row"]')].some((r) => r.textContent.includes("值得保留") && !r.textContent.includes("待确认")),
    );
    await entry.relationRow("不相关").getByRole("button", { name: "忽略" }).click();
    await entry.relationRow("不相关").waitFor({ state: "detached" });
    await entry.section(/关系网 · 1 条/).waitFor();

    // The stored records agree; the ignored suggestion left no twin behind.
    const related = await invoke("store.getRelatedForPage", { slug: source.slug });
    assert.deepEqual(related.outgoing.map((r) => [r.targetTitle, r.status]), [["值得保留", "auto"]]);
    const dropped = await invoke("store.readPageById", { id: drop.id });
    assert.deepEqual(dropped.outgoingRelations, []);

    // A pending relation pointing here (of an inverse type, so no twin was written here)
    // shows no buttons: only the page holding it confirms it.
    const other = await makePage(server, { title: "另一头" });
    await relate(server, other, [{ slug: keep.slug, relationType: "extends", confidence: 0.35 }]);
    await entry.goto(keep.slug);
    const incoming = entry.relationRow("另一头");
    await incoming.getByText("待确认").waitFor();
    await incoming.getByText("反向链接").waitFor();
    assert.equal(await incoming.getByRole("button").count(), 0);
    await page.close();
  });

  test("merge a page into another from the delete dialog, then split it off again", async () => {
    const absorbed = await makePage(server, { title: "被合并的页", html: "<p>第一条要点</p><p>第二条要点</p>" });
    const main = await makePage(server, { title: "主页面" });
    const { page, entry } = await open(absorbed.slug);
    const dialog = await entry.openDelete();
    await dialog.getByRole("button", { name: /合并到现有档案/ }).click();
    await dialog.getByText("选一个目标档案，将「被合并的页」 合并到它末尾。").waitFor();
    const merge = dialog.getByRole("button", { name: "合并", exact: true });
    assert.equal(await merge.isDisabled(), true, "nothing chosen yet");
    await dialog.getByPlaceholder("搜索档案...").fill("主页");
    await dialog.getByRole("radio", { name: /主页面/ }).click();
    assert.deepEqual(await screenshotBothThemes(page, "delete-dialog-merge"), []);
    await merge.click();
    await page.waitForURL(server.origin + "/entry/" + encodeURIComponent(main.slug));
    await entry.waitLoaded();
    const sources = entry.section(/合并来源 · 1 篇/);
    await sources.getByRole("link", { name: "被合并的页" }).waitFor();
    assert.deepEqual(await sources.locator(".merge-points li").allTextContents(), ["第一条要点", "第二条要点"]);

    // The absorbed page now reads as merged away.
    await entry.goto(absorbed.slug);
    await page.getByText("只读 · 已合并").waitFor();
    await page.locator(".merged-box").getByText("主页面").waitFor();
    assert.deepEqual(await screenshotBothThemes(page, "entry-merged-away"), []);
    await page.getByRole("button", { name: "打开主页 →" }).click();
    await page.waitForURL(server.origin + "/entry/" + encodeURIComponent(main.slug));
    await entry.waitLoaded();

    await entry.section(/合并来源 · 1 篇/).getByRole("button", { name: "拆分" }).click();
    await entry.section(/合并来源/).waitFor({ state: "detached" });
    // Split: both pages live and related to each other.
    await entry.relationRow("被合并的页").waitFor();
    await entry.goto(absorbed.slug);
    assert.equal(await entry.title().textContent(), "被合并的页");
    await entry.relationRow("主页面").waitFor();
    await page.close();
  });

  test("the merged-away view splits the page back out", async () => {
    const a = await makePage(server, { title: "甲页" });
    const b = await makePage(server, { title: "乙页" });
    await invoke("store.mergePageInto", { sourcePageId: a.id, targetPageId: b.id });
    const { page, entry } = await open(a.slug);
    await page.getByRole("button", { name: "拆分(把这页从合并中还原)" }).click();
    await page.waitForFunction(() => !document.querySelector(".merged-away"));
    await entry.waitLoaded();
    assert.equal(await entry.title().textContent(), "甲页");
    await entry.section(/已合并至/).waitFor({ state: "detached" });
    await page.close();
  });

  test("relations whose target is missing can be resolved to a page or discarded", async () => {
    const source = await makePage(server, { title: "待解析的源" });
    const target = await makePage(server, { title: "真正的目标", tags: ["正解"] });
    await relate(server, source, [
      { slug: "does-not-exist", relationType: "builds_on", confidence: 0.8, reason: "模型以为有这页" },
      { slug: "also-missing", relationType: "related", confidence: 0.7 },
    ]);
    const { page, entry } = await open(source.slug);
    const section = entry.section(/待解析关联 · 2 条/);
    await section.getByText("目标： does-not-exist").waitFor();
    await section.getByText("0.80").waitFor();
    assert.deepEqual(await screenshotBothThemes(page, "entry-unresolved"), []);

    await section.locator("li", { hasText: "does-not-exist" }).getByRole("button", { name: "选择目标" }).click();
    const picker = page.getByRole("dialog", { name: "选择目标页面" });
    await picker.getByPlaceholder("搜索标题 / slug / tag...").fill("正解");
    await picker.getByRole("button", { name: "真正的目标" }).waitFor();
    assert.deepEqual(await screenshotBothThemes(page, "target-picker"), []);
    await picker.getByRole("button", { name: "解析到这" }).click();
    await picker.waitFor({ state: "detached" });
    await entry.section(/待解析关联 · 1 条/).waitFor();
    await entry.relationRow("真正的目标").waitFor();

    await entry.section(/待解析关联/).getByRole("button", { name: "丢弃" }).click();
    const confirm = page.getByRole("dialog", { name: "确认丢弃？" });
    await confirm.getByRole("button", { name: "确认丢弃" }).click();
    await entry.section(/待解析关联/).waitFor({ state: "detached" });
    const stored = await invoke("store.readPageById", { id: source.id });
    assert.deepEqual(stored.unresolvedRelations, []);
    assert.ok(stored.outgoingRelations.some((r) => r.targetId === target.id));
    await page.close();
  });

  test("a link to a page that does not exist offers to create it, related to the linking page", async () => {
    const source = await makePage(server, {
      title: "提到新概念的页",
      delta: { ops: [{ insert: "参见 " }, { insert: "全新概念", attributes: { link: "wikilink://" + encodeURIComponent("全新概念") } }, { insert: "\n" }] },
    });
    const { page, entry } = await open(source.slug);
    await entry.body().getByRole("link", { name: "全新概念" }).click();
    const ask = page.getByRole("dialog", { name: "档案「全新概念」不存在" });
    await ask.getByText("是否创建这篇档案?创建后当前页会自动建立指向它的双向链接。").waitFor();
    assert.deepEqual(await screenshotBothThemes(page, "missing-link"), []);
    await ask.getByRole("button", { name: "创建" }).click();
    await page.waitForURL(server.origin + "/entry/" + encodeURIComponent("全新概念"));
    await entry.waitLoaded();
    assert.equal(await entry.title().textContent(), "全新概念");
    await page.locator(".entry-pills").getByText("笔记").waitFor();
    await page.getByText("（该档案暂无内容）").waitFor();
    await entry.relationRow("提到新概念的页").waitFor();
    // The same link now opens the page.
    await entry.goto(source.slug);
    await entry.relationRow("全新概念").getByText("手动").waitFor();
    await entry.body().getByRole("link", { name: "全新概念" }).click();
    await page.waitForURL(server.origin + "/entry/" + encodeURIComponent("全新概念"));
    await page.close();
  });

  test("annotations show under the body and can be deleted", async () => {
    const noted = await makePage(server, { title: "有注记的页" });
    const other = await makePage(server, { title: "矛盾的另一页" });
    await invoke("store.addAnnotation", {
      pageId: noted.id,
      kind: "conflict",
      text: "这里说的和另一页相反",
      sourcePageId: other.id,
      sourcePageSlug: other.slug,
      sourcePageTitle: other.title,
    });
    await invoke("store.addAnnotation", { pageId: noted.id, kind: "outdated", text: "数据可能过时" });
    const { page } = await open(noted.slug);
    const section = page.getByRole("region", { name: "系统注记" });
    await section.getByRole("button", { name: "系统注记 · 2 条" }).waitFor();
    await section.getByText("存在冲突").waitFor();
    await section.getByRole("link", { name: "查看相关档案：矛盾的另一页" }).waitFor();
    assert.deepEqual(await screenshotBothThemes(page, "entry-annotations"), []);
    await section.locator(".annotation", { hasText: "数据可能过时" }).getByRole("button", { name: "删除这条注记" }).click();
    await section.getByRole("button", { name: "系统注记 · 1 条" }).waitFor();
    await section.getByRole("button", { name: "系统注记 · 1 条" }).click();
    assert.equal(await section.locator(".annotation").count(), 0, "the list folds away");
    await page.close();
  });
});
