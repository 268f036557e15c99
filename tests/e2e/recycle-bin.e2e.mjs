// The recycle bin: what it shows, restoring, erasing one page or all, and two windows
// that stay consistent while one of them erases.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchBrowser, screenshotBothThemes, startServer } from "./harness.mjs";
import { coreOf, seedLibrary } from "./pages/core.mjs";

describe("recycle bin", () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  async function library() {
    const server = await startServer();
    const invoke = coreOf(server);
    const { pages } = await seedLibrary(server, {
      pages: [
        { title: "旧笔记", slug: "old-note", body: "过时的内容", tags: ["归档", "2024", "草稿"] },
        { title: "废弃的想法", slug: "dropped", body: "不要了" },
        { title: "留着的页", slug: "kept", body: "还在" },
      ],
    });
    for (const title of ["旧笔记", "废弃的想法"]) await invoke("store.softDeletePage", { pageId: pages[title].id });
    return { server, invoke, pages };
  }

  const item = (page, title) => page.getByRole("listitem").filter({ hasText: title });

  test("shows what is in the bin; restore brings a page back and opens it; erase asks first", async () => {
    const { server, invoke, pages } = await library();
    try {
      const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
      await page.goto(server.url);
      await page.goto(server.origin + "/recycle-bin");
      await page.getByRole("heading", { name: "回收箱" }).waitFor();
      await page.getByText("删除的档案先到这里，30 天后自动清理。期间可恢复或彻底删除。").waitFor();
      await page.getByText(/^最早进入回收箱：/).waitFor();
      await item(page, "旧笔记").waitFor();
      // Two tags shown, all of them on hover.
      assert.deepEqual(await item(page, "旧笔记").locator(".trash-tag").allTextContents(), ["#归档", "#2024"]);
      assert.equal(await item(page, "旧笔记").locator(".trash-tags").getAttribute("title"), "#归档 #2024 #草稿");
      await item(page, "旧笔记").getByText(/^删除于 /).waitFor();
      await page.getByText("2 份档案在回收箱").waitFor();
      assert.deepEqual(await screenshotBothThemes(page, "recycle-bin"), []);

      // Restore: the page is live again and its page view opens.
      await item(page, "旧笔记").getByRole("button", { name: "恢复" }).click();
      await page.waitForURL(server.origin + "/entry/old-note");
      assert.ok((await invoke("store.listAllPages")).some((p) => p.id === pages["旧笔记"].id));

      // Erase: a confirmation first; cancelling keeps the page.
      await page.goto(server.origin + "/recycle-bin");
      await item(page, "废弃的想法").getByRole("button", { name: "彻底删除" }).click();
      const confirm = page.getByRole("dialog", { name: "请确认" });
      await confirm.getByText("彻底删除「废弃的想法」？此操作不可恢复。").waitFor();
      await confirm.getByRole("button", { name: "取消" }).click();
      assert.equal((await invoke("store.listTrash")).length, 1);
      await item(page, "废弃的想法").getByRole("button", { name: "彻底删除" }).click();
      await confirm.getByRole("button", { name: "彻底删除" }).click();
      await page.getByText("回收箱是空的").waitFor();
      await page.getByText("删除的档案会出现在这里").waitFor();
      assert.equal((await invoke("store.listTrash")).length, 0);
      assert.ok((await invoke("store.readTombstones")).some((t) => t.id === pages["废弃的想法"].id));
      assert.deepEqual(await screenshotBothThemes(page, "recycle-bin-empty"), []);
      await page.close();
    } finally {
      await server.stop();
    }
  });

  test("two windows: an erase or emptying in one shows in the other, and the counts agree", async () => {
    const { server, invoke } = await library();
    try {
      const context = await browser.newContext({ viewport: { width: 1100, height: 760 } });
      const first = await context.newPage();
      const second = await context.newPage();
      for (const page of [first, second]) {
        await page.goto(server.url);
        await page.goto(server.origin + "/recycle-bin");
        await item(page, "旧笔记").waitFor();
      }
      // The first window erases a page; the second drops it without a reload.
      await item(first, "旧笔记").getByRole("button", { name: "彻底删除" }).click();
      await first.getByRole("dialog", { name: "请确认" }).getByRole("button", { name: "彻底删除" }).click();
      await item(second, "旧笔记").waitFor({ state: "detached" });
      for (const page of [first, second]) {
        await page.getByText("1 份档案在回收箱").waitFor();
        await page.getByRole("complementary", { name: "侧栏" }).getByRole("link", { name: /回收箱/ }).getByText("1").waitFor();
      }
      assert.equal((await invoke("store.loadManifest")).trashCount, 1);

      // The second empties the bin; the first shows it empty.
      await second.getByRole("button", { name: "清空回收箱" }).click();
      const confirm = second.getByRole("dialog", { name: "请确认" });
      await confirm.getByText("清空整个回收箱？所有档案都会永久删除(云端备份不受影响)。").waitFor();
      await confirm.getByRole("button", { name: "清空" }).click();
      await first.getByText("回收箱是空的").waitFor();
      assert.equal((await invoke("store.loadManifest")).trashCount, 0);
      await context.close();
    } finally {
      await server.stop();
    }
  });
});
