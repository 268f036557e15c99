// `tessaron ingest` against the real service, as the account `tessaron register` signed
// in on this machine (the real credential store: a throwaway gnome-keyring on a private
// session bus). Exit codes, the slug or --json on standard output, the stages on
// standard error; the offline provider out of the box, the scripted one for the merge
// decision and a reply that cannot be used.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { after, before, describe, test } from "node:test";
import { startService } from "./harness.mjs";
import { CALL, compileReply, script } from "./ingest.pages.mjs";

const BIN = process.env.TESSARON_BIN ?? new URL("../../build/cli/tessaron", import.meta.url).pathname;

// A private D-Bus session with an unlocked gnome-keyring; resolves to the environment
// commands need to reach it, and a stop function.
async function keyringSession(dir) {
  const child = spawn(
    "dbus-run-session",
    ["--", "bash", "-c", 'echo -n tessaron-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null; echo "$DBUS_SESSION_BUS_ADDRESS"; exec sleep 3600'],
    { stdio: ["ignore", "pipe", "ignore"], env: { ...process.env, XDG_DATA_HOME: dir }, detached: true },
  );
  const address = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once("line", resolve);
    child.once("exit", (code) => reject(new Error(`dbus-run-session exited with ${code}`)));
  });
  return {
    env: { ...process.env, XDG_DATA_HOME: dir, DBUS_SESSION_BUS_ADDRESS: address },
    stop() {
      try {
        process.kill(-child.pid, "SIGTERM");
      } catch {
        // Already gone.
      }
    },
  };
}

describe("tessaron ingest", () => {
  let service;
  let session;
  let work;
  let run;

  before(async () => {
    service = await startService();
    work = mkdtempSync(join(tmpdir(), "tessaron-e2e-cli-"));
    session = await keyringSession(join(work, "keyring"));
    // One command line, its standard input, the password in the environment.
    run = (args, { input = "", env = {} } = {}) =>
      new Promise((resolve) => {
        const child = spawn(BIN, ["--data-dir", join(work, "appdata"), "--service-url", service.url, ...args], {
          env: { ...session.env, ...env },
          stdio: ["pipe", "pipe", "pipe"],
        });
        let stdout = "";
        let stderr = "";
        child.stdout.on("data", (d) => (stdout += d));
        child.stderr.on("data", (d) => (stderr += d));
        child.on("close", (code) => resolve({ code, stdout, stderr }));
        child.stdin.end(input);
      });
  });

  after(async () => {
    session?.stop();
    await service?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  const file = (name, text) => {
    const path = join(work, name);
    writeFileSync(path, text);
    return path;
  };
  const invoke = async (command, args) => {
    const r = await run(["invoke", command, JSON.stringify(args)]);
    assert.equal(r.code, 0, r.stderr);
    return JSON.parse(r.stdout);
  };

  test("nobody signed in, or a command used wrongly", async () => {
    const note = file("笔记.md", "一段材料\n");
    const signedOut = await run(["ingest", note]);
    assert.equal(signedOut.code, 1);
    assert.match(signedOut.stderr, /tessaron ingest: 未登录：请先运行 tessaron login/);
    const asJson = await run(["ingest", "--json", note]);
    assert.equal(asJson.code, 1);
    assert.equal(JSON.parse(asJson.stdout).ok, false);

    assert.equal((await run(["ingest", join(work, "no-such-file.md")])).code, 2);
    const noTitle = await run(["ingest", "-"], { input: "没有标题的材料" });
    assert.equal(noTitle.code, 2);
    assert.match(noTitle.stderr, /标题不能为空/);
    assert.equal((await run(["ingest"])).code, 2);
  });

  test("signed in: the offline model compiles, then merges are asked and followed", async () => {
    const signUp = await run(["register", "--email", "cli@example.com", "--accept-terms"], {
      env: { TESSARON_PASSWORD: "Correct-Horse-9x" },
    });
    assert.equal(signUp.code, 0, signUp.stderr);

    // Out of the box: the platform mode, the service's offline provider.
    const note = file(
      "Rust 所有权入门.md",
      "Rust 的所有权规则决定了内存何时释放。\n每个值都有一个所有者，所有者离开作用域时值被丢弃。\n借用检查器在编译期检查引用是否有效。\n",
    );
    const first = await run(["ingest", note]);
    assert.equal(first.code, 0, first.stderr);
    const slug = first.stdout.trim();
    assert.ok(slug.length > 0);
    const stages = first.stderr.split("\n").filter((l) => l.startsWith("[ingest] ")).map((l) => l.slice(9));
    assert.equal(stages[0], "sending-parallel");
    assert.equal(stages.at(-1), "saving");
    const page = await invoke("store.readPageBySlug", { slug });
    assert.equal(page.title, "Rust 所有权入门");
    assert.ok(page.pageTypes.length >= 2 && page.pageTypes.length <= 3, JSON.stringify(page.pageTypes));
    assert.ok(page.tags.length >= 1, "the offline model found tags");
    assert.match(page.content.text, /^Rust 的所有权规则/);

    // The model proposes merging: without --merge a page of its own, with it the merge.
    await invoke("llm.saveModelSettings", { mode: "byok", provider: "scripted", model: null });
    const merge = { match: CALL.decision, content: JSON.stringify({ action: "merge", targetPageId: page.id, reason: "同一主题" }) };
    await script(service, [merge, { match: CALL.compile, content: compileReply({ title: "移动语义" }) }, { match: CALL.relations, content: '{"relations":[]}' }]);
    const separate = await run(["ingest", "--json", "--title", "移动语义", "-"], { input: "赋值会移动所有权。\n" });
    assert.equal(separate.code, 0, separate.stderr);
    const created = JSON.parse(separate.stdout);
    assert.equal(created.outcome, "created");
    assert.equal(created.decision.action, "merge");
    assert.equal(created.page.title, "移动语义");
    assert.match(separate.stderr, /模型建议合并进《Rust 所有权入门》：同一主题/);

    await script(service, [merge, { match: CALL.compile, content: compileReply({ title: "复制语义" }) }, { match: CALL.relations, content: '{"relations":[]}' }]);
    const merged = await run(["ingest", "--merge", "--title", "复制语义", "-"], { input: "Copy 类型赋值时复制。\n" });
    assert.equal(merged.code, 0, merged.stderr);
    assert.equal(merged.stdout.trim(), slug, "the page to open is the merge target");
    const target = await invoke("store.readPageBySlug", { slug });
    assert.deepEqual(target.mergedFrom.map((m) => m.sourceTitle), ["复制语义"]);
    assert.match(merged.stderr, /\[ingest\] archiving/);
  });

  test("a reply that cannot be used: exit 1 with the message, nothing stored", async () => {
    const before = (await invoke("store.listPages", {})).length;
    await script(service, [
      { match: CALL.decision, content: '{"action":"create","reason":"新"}' },
      { match: CALL.compile, content: "<html><script>alert(1)</script></html>" },
      { match: CALL.compile, content: '{"title":"截断' },
    ]);
    const failed = await run(["ingest", "--title", "坏回复", "-"], { input: "材料\n" });
    assert.equal(failed.code, 1);
    assert.match(failed.stderr, /tessaron ingest: No JSON object found in LLM response\nLLM raw response \(first 500 chars\):\n\{"title":"截断/);

    await script(service, [
      { match: CALL.decision, content: '{"action":"create","reason":"新"}' },
      { match: CALL.compile, status: 502, detail: "无法连接到 provider: Connection refused" },
    ]);
    const unreachable = await run(["ingest", "--json", "--title", "坏回复", "-"], { input: "材料\n" });
    assert.equal(unreachable.code, 1);
    const error = JSON.parse(unreachable.stdout);
    assert.equal(error.ok, false);
    assert.equal(error.error.name, "WikiLlmError");
    assert.equal(error.error.message, "LLM chat 请求失败： [502] 无法连接到 provider: Connection refused");
    assert.equal((await invoke("store.listPages", {})).length, before);
  });
});

