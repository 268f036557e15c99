// The main job: material in, compiled page out, through the real core and the real
// service with its scripted model. Create → progress → the new page; the merge question
// with both answers; a model reply that cannot be used, leaving the input in place.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchBrowser, screenshotBothThemes, seriousA11yViolations, startServer, startService } from "./harness.mjs";
import { CALL, MergeConfirm, NewPageDialog, Progress, compileReply, script } from "./ingest.pages.mjs";
import { coreOf } from "./pages/core.mjs";
import { EditorPage } from "./pages/editor.mjs";

describe("new page from material", () => {
  let service;
  let server;
  let browser;
  let invoke;
  let keyring;

  before(async () => {
    service = await startService();
    keyring = mkdtempSync(join(tmpdir(), "tessaron-e2e-keyring-"));
    server = await startServer({ library: false, serviceUrl: service.url, keyring });
    invoke = coreOf(server);
    // Model calls go out as a signed-in account; the scripted provider needs no key.
    await invoke("account.signUp", {
      email: "ingest@example.com",
      password: "Correct-Horse-9x",
      confirmPassword: "Correct-Horse-9x",
      consent: true,
    });
    // Start-up makes the account current and claims its library, as the app does.
    const begun = await invoke("shell.startUp");
    await invoke("shell.continueStartUp", { runId: begun.runId });
    await invoke("llm.saveModelSettings", { mode: "byok", provider: "scripted", model: null });
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    await service?.stop();
    if (keyring) rmSync(keyring, { recursive: true, force: true });
  });

  async function openApp() {
    const page = await browser.newPage();
    const dialogs = [];
    page.on("dialog", (d) => {
      dialogs.push(d.message());
      void d.dismiss();
    });
    await page.goto(server.url);
    await page.getByRole("complementary", { name: "侧栏" }).waitFor();
    return { page, dialogs };
  }

  const pageBySlug = (slug) => invoke("store.readPageBySlug", { slug });

  test("create: the steps as they happen, then the new page opens", async () => {
    await script(service, [
      { match: CALL.decision, content: JSON.stringify({ action: "create", targetPageId: null, reason: "新主题" }) },
      // A slow model, so the display can be seen mid-run.
      {
        match: CALL.compile,
        delay_ms: 8000,
        content: compileReply({ title: "Rust 所有权入门", types: ["concept", "tutorial"], tags: ["Rust", "所有权"] }),
      },
      { match: CALL.relations, content: '{"relations":[]}' },
    ]);
    const { page } = await openApp();
    const dialog = new NewPageDialog(page);
    await dialog.open();
    await dialog.create.click();
    assert.equal(await dialog.message.textContent(), "标题不能为空");
    await dialog.fill("Rust 所有权入门", "所有权的三条规则：每个值有一个所有者；同一时间只有一个所有者；所有者离开作用域时值被丢弃。");
    assert.equal(await dialog.message.count(), 0, "typing a title clears the message");
    assert.deepEqual(await screenshotBothThemes(page, "new-page-dialog"), []);

    await dialog.create.click();
    const progress = new Progress(page);
    await progress.dialog.waitFor();
    await page.locator('[data-testid="ingest-progress"][data-stage="sending-parallel"]').waitFor();
    assert.deepEqual(await progress.steps(), [
      ["AI 处理中", "active"],
      ["AI 分析全文", "pending"],
      ["分析关联", "pending"],
      ["保存到本地", "pending"],
    ]);
    assert.equal(await progress.bar.getAttribute("aria-valuenow"), "25");
    await progress.root.getByText("并行执行：决策合并方案 + 抽取档案元数据").waitFor();
    await progress.root.getByText("通常需要 15-30 秒(决策 + 抽取 + 关联分析)").waitFor();
    // Escape does nothing while a step runs.
    await page.keyboard.press("Escape");
    assert.equal(await progress.dialog.count(), 1);
    assert.deepEqual(await screenshotBothThemes(page, "ingest-progress-running"), []);

    await page.waitForURL(/\/entry\//);
    const slug = decodeURIComponent(new URL(page.url()).pathname.slice("/entry/".length));
    await page.getByRole("heading", { name: "Rust 所有权入门" }).waitFor();
    assert.equal(await dialog.root.count(), 0, "the dialog closed");
    const stored = await pageBySlug(slug);
    assert.deepEqual(stored.pageTypes, ["concept", "tutorial"]);
    assert.deepEqual(stored.tags, ["Rust", "所有权"]);
    assert.match(stored.content.text, /^所有权的三条规则/);
    // The sidebar lists the new page.
    await page.getByRole("tree", { name: "档案" }).getByText("Rust 所有权入门").waitFor();
    await page.close();
  });

  test("the same subject again: merge it in, or make a second related page", async () => {
    const [target] = (await invoke("store.listPages")).filter((p) => p.title === "Rust 所有权入门");
    const mergeDecision = {
      match: CALL.decision,
      content: JSON.stringify({ action: "merge", targetPageId: target.id, reason: "同一主题：Rust 所有权" }),
    };
    const { page } = await openApp();
    const dialog = new NewPageDialog(page);
    const confirm = new MergeConfirm(page);

    // Closing the question stops everything: nothing stored, the input stays.
    await script(service, [mergeDecision, { match: CALL.compile, content: compileReply({ title: "借用与移动" }) }]);
    await dialog.open();
    await dialog.fill("所有权补充：移动语义", "赋值会移动所有权，原变量不能再用。");
    await dialog.create.click();
    await confirm.root.waitFor();
    await confirm.root.getByText("《Rust 所有权入门》").waitFor();
    await confirm.root.getByText("判定理由:同一主题：Rust 所有权").waitFor();
    assert.deepEqual(await screenshotBothThemes(page, "ingest-merge-confirm"), []);
    const before = (await invoke("store.listPages")).length;
    await page.keyboard.press("Escape");
    await confirm.root.waitFor({ state: "detached" });
    assert.equal(await dialog.title.inputValue(), "所有权补充：移动语义");
    assert.equal(await dialog.content.innerText().then((t) => t.trim()), "赋值会移动所有权，原变量不能再用。");
    assert.equal(await page.getByTestId("ingest-progress").count(), 0);
    assert.equal((await invoke("store.listPages")).length, before);

    // "合并进去": the page opened is the target, now with the material appended.
    await script(service, [
      mergeDecision,
      { match: CALL.compile, content: compileReply({ title: "借用与移动" }) },
      { match: CALL.relations, content: '{"relations":[]}' },
    ]);
    await dialog.create.click();
    await confirm.merge.click();
    await page.waitForURL(server.origin + "/entry/" + encodeURIComponent(target.slug));
    await page.getByRole("heading", { name: "合并来源 · 1 篇" }).waitFor();
    await page.getByText("赋值会移动所有权，原变量不能再用。").waitFor();
    const merged = await pageBySlug(target.slug);
    assert.equal(merged.mergedFrom.length, 1);
    assert.equal(merged.mergedFrom[0].sourceTitle, "所有权补充：移动语义");
    assert.equal((await invoke("store.listPages")).length, before, "the merged page went to the recycle bin");

    // "还是单独建页": a page of its own, related to the one the model named.
    await script(service, [
      mergeDecision,
      { match: CALL.compile, content: compileReply({ title: "生命周期" }) },
      {
        match: CALL.relations,
        content: JSON.stringify({
          relations: [{ slug: target.slug, relationType: "builds_on", confidence: 0.8, reason: "所有权之上的生命周期" }],
        }),
      },
    ]);
    await dialog.open();
    await dialog.fill("生命周期标注", "生命周期让借用检查器知道引用能活多久。");
    await dialog.create.click();
    await confirm.separate.click();
    await page.waitForURL(/\/entry\//);
    await page.getByRole("heading", { name: "生命周期标注" }).waitFor();
    const slug = decodeURIComponent(new URL(page.url()).pathname.slice("/entry/".length));
    const own = await pageBySlug(slug);
    assert.deepEqual(
      own.outgoingRelations.map((r) => [r.targetId, r.relationType, r.source]),
      [[target.id, "builds_on", "llm"]],
    );
    const incoming = await pageBySlug(target.slug);
    assert.ok(incoming.outgoingRelations.some((r) => r.targetId === own.id), "related in both directions");
    assert.equal((await invoke("store.listPages")).length, before + 1);
    await page.close();
  });

  test("a reply that cannot be used: the message, the input kept, nothing stored", async () => {
    // A proxy's error page with a script, twice (the compile tries once more).
    const html = "<html><head><title>502</title></head><body><script>alert('x')</script>出错了</body></html>";
    await script(service, [
      { match: CALL.decision, content: JSON.stringify({ action: "create", reason: "新主题" }) },
      { match: CALL.compile, content: html },
      { match: CALL.compile, content: html },
    ]);
    const { page, dialogs } = await openApp();
    const count = (await invoke("store.listPages")).length;
    const dialog = new NewPageDialog(page);
    await dialog.open();
    await dialog.fill("坏回复", "这段材料会留在输入框里。");
    await dialog.create.click();
    const progress = new Progress(page);
    await progress.error.waitFor();
    await progress.root.getByRole("heading", { name: "LLM 调用失败" }).waitFor();
    assert.match(await progress.error.innerText(), /No JSON object found in LLM response\nLLM raw response \(first 500 chars\):\n<html>/);
    await progress.root.getByText("输入已保留，可关闭后重试。").waitFor();
    assert.equal(await progress.bar.getAttribute("aria-valuenow"), "100");
    // The bar slides to its end; the picture is taken once it is there.
    await page.waitForFunction(() => {
      const fill = document.querySelector(".ingest-bar > div");
      return fill && fill.getBoundingClientRect().width >= fill.parentElement.clientWidth - 1;
    });
    assert.deepEqual(await screenshotBothThemes(page, "ingest-progress-error"), []);
    assert.deepEqual(dialogs, [], "the reply's script never ran");

    await progress.close.click();
    await progress.root.waitFor({ state: "detached" });
    assert.equal(await dialog.title.inputValue(), "坏回复");
    assert.equal(await dialog.content.innerText().then((t) => t.trim()), "这段材料会留在输入框里。");
    assert.equal(await dialog.create.isEnabled(), true);
    assert.equal((await invoke("store.listPages")).length, count);
    assert.deepEqual(await seriousA11yViolations(page), []);
    await page.close();
  });

  test("a hand edit: saved at once, then the model refreshes types, tags and summary; its failure keeps the edit", async () => {
    const id = await invoke("store.generateUuid");
    const made = await invoke("store.createPage", {
      id,
      title: "借用检查",
      delta: { ops: [{ insert: "初稿。\n" }] },
      llmResponse: { tags: ["草稿"], pageTypes: ["note"] },
    });
    const { page } = await openApp();
    const editor = new EditorPage(page, server.origin);
    const edit = async (text, tags) => {
      await editor.gotoEdit(id);
      await editor.body().click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type(text);
      await editor.tags().fill(tags);
      await editor.save();
      await page.waitForURL(/\/entry\//);
    };

    await script(service, [
      { match: CALL.compile, delay_ms: 5000, content: compileReply({ title: "借用检查", types: ["concept", "tutorial"], tags: ["Rust", "借用"], summary: "借用规则的要点" }) },
    ]);
    await edit("编译器拒绝悬垂引用。", "借用");
    // The save does not wait for the model: the page opens with the body stored and the
    // old types while the (slow) model is still working.
    const saved = await pageBySlug(made.slug);
    assert.match(saved.content.text, /编译器拒绝悬垂引用。/);
    assert.deepEqual(saved.pageTypes, ["note"]);
    await page.getByText("已更新档案元数据").waitFor();
    const refreshed = await invoke("store.readPageById", { id });
    assert.deepEqual(refreshed.pageTypes, ["concept", "tutorial"]);
    assert.deepEqual(refreshed.tags, ["Rust", "借用"]);
    assert.equal(refreshed.summary, "借用规则的要点");
    const calls = (await service.admin("/api/admin/scripted/requests")).requests;
    assert.equal(calls.length, 1);
    assert.equal(calls[0].body.endpoint, "wiki_edit");

    await script(service, [{ match: CALL.compile, status: 500, detail: "模型挂了" }]);
    await edit("第二次修改。", "借用");
    await page.getByText(/^LLM 元数据更新失败：/).waitFor();
    await page.getByText("本地内容已保存，可稍后手动重新保存。").waitFor();
    const kept = await invoke("store.readPageById", { id });
    assert.match(kept.content.text, /第二次修改。/);
    assert.deepEqual(kept.pageTypes, ["concept", "tutorial"], "the failed refresh changed nothing");
    await page.close();
  });
});
