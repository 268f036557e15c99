// The page shell in browser mode: rendering, theme, the command round trip and the token guard.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchBrowser, screenshotBothThemes, screenshotDir, startServer } from "./harness.mjs";

describe("browser-mode shell", () => {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    mkdirSync(screenshotDir, { recursive: true });
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  test("renders the shell with its policy and reaches the core", async () => {
    const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
    const response = await page.goto(server.url);
    assert.equal(response.status(), 200);
    const csp = response.headers()["content-security-policy"];
    assert.match(csp, /default-src 'self'/);
    assert.match(csp, /object-src 'none'/);
    assert.match(csp, /script-src 'self' 'wasm-unsafe-eval' 'sha256-/);
    assert.equal(await page.getAttribute("html", "lang"), "zh-CN");
    assert.equal(await page.title(), "Tessaron · 桌面版");
    // With a library named on the command line the app is ready: the main layout shows.
    await page.getByRole("complementary", { name: "侧栏" }).waitFor();
    await page.getByRole("heading", { name: "最近档案" }).waitFor();

    // A round trip through /invoke from inside the page (cookie-authenticated).
    const result = await page.evaluate(async () => {
      const res = await fetch("/invoke", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ command: "fs.normalizeToLibraryPath", args: { path: "/x/docs/" } }),
      });
      return { status: res.status, body: await res.json() };
    });
    assert.deepEqual(result, { status: 200, body: { result: "/x/docs/library" } });

    // Navigation to every main address renders its screen; unknown ones go home.
    for (const [address, heading] of [["/settings", "设置"], ["/graph", "知识图谱"], ["/recycle-bin", "回收箱"]]) {
      await page.goto(server.origin + address);
      await page.getByRole("heading", { name: heading }).waitFor();
    }
    // Unknown addresses inside the app go home; unknown files are not served at all.
    await page.evaluate(() => {
      history.pushState({}, "", "/no/such/screen");
      dispatchEvent(new PopStateEvent("popstate"));
    });
    await page.waitForURL(server.origin + "/");
    assert.equal((await page.request.get(server.origin + "/no/such/screen")).status(), 404);
    assert.deepEqual(await screenshotBothThemes(page, "shell"), []);
    await page.close();
  });

  test("the chosen theme is painted before the app mounts and survives a reload", async () => {
    const context = await browser.newContext({ colorScheme: "light" });
    const page = await context.newPage();
    await page.goto(server.url);
    await page.getByRole("heading", { name: "最近档案" }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), false);
    // The served page carries the mode the core holds; wait until the choice reached it.
    const servedTheme = async () => {
      const html = await (await page.request.get(server.url)).text();
      return /<html[^>]*data-theme="([a-z]+)"/.exec(html)?.[1] ?? "";
    };
    const chooseAndWait = async (label, mode) => {
      const stored = page.waitForResponse((r) => r.url().endsWith("/invoke") && (r.request().postData() ?? "").includes('"shell.updateTheme"'));
      await page.getByRole("radio", { name: label }).click();
      assert.equal((await stored).status(), 200);
      assert.equal(await servedTheme(), mode);
    };
    await chooseAndWait("深色", "dark");
    // Checked at DOMContentLoaded, before any script of the app ran: no light flash.
    await page.reload({ waitUntil: "domcontentloaded" });
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), true);
    await page.getByRole("heading", { name: "最近档案" }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), true);
    await page.screenshot({ path: join(screenshotDir, "shell-dark.png") });
    // "system" follows the system preference.
    await chooseAndWait("跟随系统", "system");
    await page.emulateMedia({ colorScheme: "dark" });
    await page.reload({ waitUntil: "domcontentloaded" });
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), true);
    // The toggle switches at once and persists the choice.
    await page.getByRole("heading", { name: "最近档案" }).waitFor();
    await chooseAndWait("浅色", "light");
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), false);
    assert.equal(await page.evaluate(() => localStorage.getItem("tessaron.theme")), "light");
    await context.close();
  });

  test("the API refuses requests without the token, from other hosts and origins", async () => {
    const call = (headers, body = '{"command":"api.version"}') =>
      fetch(server.origin + "/invoke", { method: "POST", headers: { "Content-Type": "application/json", ...headers }, body });
    assert.equal((await call({})).status, 403);
    assert.equal((await call({ "X-Tessaron-Token": "wrong" })).status, 403);
    assert.equal((await fetch(server.origin + "/events")).status, 403);
    const ok = await call({ "X-Tessaron-Token": server.token });
    assert.equal(ok.status, 200);
    assert.deepEqual(await ok.json(), { result: "1.8.2" });
    assert.equal((await call({ "X-Tessaron-Token": server.token, Origin: "http://evil.example" })).status, 403);
    const bad = await call({ "X-Tessaron-Token": server.token }, "{not json");
    assert.equal(bad.status, 400);
    const unknown = await call({ "X-Tessaron-Token": server.token }, '{"command":"no.such"}');
    assert.equal(unknown.status, 404);
    assert.match((await unknown.json()).error.message, /no\.such/);
  });

  test("without a library the login state redirects every address to /login", async () => {
    const bare = await startServer({ library: false });
    try {
      const page = await browser.newPage();
      await page.goto(bare.url);
      await page.goto(bare.origin + "/settings");
      await page.waitForURL(bare.origin + "/login");
      await page.getByRole("heading", { name: "欢迎回来" }).waitFor();
      await page.getByRole("button", { name: "登录" }).waitFor();
      await page.close();
    } finally {
      await bare.stop();
    }
  });
});
