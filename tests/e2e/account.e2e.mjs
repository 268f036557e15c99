// Signing up, in and out in browser mode against the real service and the real credential
// store: the first start, a reload, quitting and starting again, the settings, sign-out,
// a wrong password, the service going away and coming back, and where secrets end up.
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchBrowser, screenshotBothThemes, seriousA11yViolations, startServer, startService } from "./harness.mjs";
import { RegisterPage, SettingsPage, SignInPage, SignOutDialog, waitForReady } from "./account.pages.mjs";
import { eventually } from "./pages/core.mjs";

const PASSWORD = "Tessaron-Test-2026";
const EMAIL = "reader@example.com";

// Every file under a folder, recursively.
function filesUnder(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) out.push(...filesUnder(path));
    else out.push(path);
  }
  return out;
}

// Tokens of the service start with "tsa_" (access) and "tsr_" (refresh).
const TOKEN = /ts[ar]_[A-Za-z0-9_-]{20,}/;

describe("account in browser mode", () => {
  let service;
  let browser;
  const keyring = mkdtempSync(join(tmpdir(), "tessaron-e2e-keyring-"));
  const dataDir = mkdtempSync(join(tmpdir(), "tessaron-e2e-account-"));
  let server;

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
    await service?.stop();
    rmSync(keyring, { recursive: true, force: true });
    rmSync(dataDir, { recursive: true, force: true });
  });

  const start = async () => {
    server = await startServer({ library: false, serviceUrl: service.url, keyring, dataDir });
    return server;
  };

  test("register, reload, restart, settings, sign out, wrong password", async () => {
    await start();
    const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
    const page = await context.newPage();
    await page.goto(server.url);

    // First start: the sign-in screen, whatever the address.
    const signIn = new SignInPage(page);
    await signIn.waitFor();
    assert.equal(new URL(page.url()).pathname, "/login");
    assert.deepEqual(await screenshotBothThemes(page, "sign-in"), []);
    await signIn.submit.click();
    assert.equal(await signIn.message.textContent(), "请填写邮箱和密码");

    await page.getByRole("link", { name: "立即注册" }).click();
    const register = new RegisterPage(page);
    await register.waitFor();
    assert.equal(await register.submit.isDisabled(), true, "disabled until the terms are accepted");
    assert.deepEqual(await screenshotBothThemes(page, "register"), []);
    await register.consent.check();
    await register.fill({ email: EMAIL, nickname: " 读者 ", password: "lowercase1234" });
    await register.submit.click();
    assert.equal(await register.message.textContent(), "密码需包含至少 3 类字符：大写字母、小写字母、数字、特殊字符");
    await register.fill({ email: EMAIL, nickname: " 读者 ", password: PASSWORD, confirm: PASSWORD + "x" });
    await register.submit.click();
    assert.equal(await register.message.textContent(), "两次输入的密码不一致");
    await register.fill({ email: EMAIL, nickname: " 读者 ", password: PASSWORD });
    await register.submit.click();
    await page.getByRole("button", { name: "已创建" }).waitFor();
    await waitForReady(page);

    // A reload keeps the sign-in; so does quitting and starting again.
    await page.reload();
    await waitForReady(page);
    await server.stop();
    await start();
    await page.goto(server.url);
    await waitForReady(page);

    // Settings: the account, the usage-count switch, the theme.
    const settings = new SettingsPage(page);
    await settings.open(server.origin);
    assert.match(await settings.accountInfo.textContent(), new RegExp(EMAIL));
    assert.match(await settings.accountInfo.textContent(), /读者/);
    assert.match(await settings.accountInfo.textContent(), /v1\.8\.2/);
    // Tall enough to show every card at once.
    await page.setViewportSize({ width: 1280, height: 1500 });
    assert.deepEqual(await screenshotBothThemes(page, "settings"), []);
    await page.setViewportSize({ width: 1280, height: 820 });
    await page.getByRole("button", { name: /我们具体收集这些\(共 19 项\)/ }).click();
    assert.equal(await settings.telemetry.locator("li").count(), 19);
    await page.getByRole("button", { name: "收起" }).click();
    // Usage events of the screens reach the service while allowed, and stop at once when not.
    const paletteOpens = async () => (await service.admin("/api/admin/telemetry?event=palette.open")).count;
    const openAndClosePalette = async () => {
      await page.keyboard.press("Control+K");
      await page.getByRole("dialog").getByPlaceholder(/搜索档案或命令/).waitFor();
      await page.keyboard.press("Escape");
    };
    const before = await paletteOpens();
    await openAndClosePalette();
    await eventually(async () => assert.equal(await paletteOpens(), before + 1));
    await settings.telemetry.getByRole("button", { name: "已开启,点击关闭" }).click();
    await settings.telemetry.getByText("已关闭,立即生效").waitFor();
    await openAndClosePalette();
    // Events go out one after another: once the next allowed one has arrived, an event
    // sent while switched off would have arrived before it.
    await settings.telemetry.getByRole("button", { name: /点击开启/ }).click();
    await openAndClosePalette();
    await eventually(async () => assert.equal(await paletteOpens(), before + 2));
    await settings.telemetry.getByRole("button", { name: "已开启,点击关闭" }).click();
    await settings.telemetry.getByText("已关闭,立即生效").waitFor();
    await settings.theme("深色").click();
    await page.waitForFunction(() => document.documentElement.classList.contains("dark"));
    // The next start paints dark before the interface runs (no flash), also in a fresh
    // browser profile: the core serves the stored mode with the page.
    const fresh = await browser.newContext({ colorScheme: "light" });
    const freshPage = await fresh.newPage();
    await freshPage.goto(server.url, { waitUntil: "commit" });
    await freshPage.waitForLoadState("domcontentloaded");
    assert.equal(await freshPage.evaluate(() => document.documentElement.classList.contains("dark")), true);
    await fresh.close();
    await settings.theme("浅色").click();
    await page.waitForFunction(() => !document.documentElement.classList.contains("dark"));

    // Sign-out: the dialog warns before a wipe; without it the copy stays.
    await settings.signOut.click();
    const dialog = new SignOutDialog(page);
    await dialog.dialog.waitFor();
    await dialog.wipe.check();
    await dialog.warning.waitFor();
    assert.match(await dialog.warning.textContent(), /当前账号没有可用的云端副本（未开启云端备份或从未同步）/);
    await dialog.confirmWipe.waitFor();
    assert.deepEqual(await screenshotBothThemes(page, "sign-out-dialog"), []);
    await page.keyboard.press("Escape");
    await dialog.dialog.waitFor({ state: "detached" });
    await settings.signOut.click();
    await dialog.confirmKeep.click();
    await signIn.waitFor();
    const libraries = readdirSync(join(server.dataDir, "appdata", "accounts"));
    assert.equal(libraries.length, 1, "the library stays on this machine");

    // A wrong password is refused with the defined text; the right one signs in again.
    await signIn.signIn(EMAIL, "Wrong-Password-1");
    await signIn.message.waitFor();
    assert.equal(await signIn.message.textContent(), "未登录");
    await signIn.signIn(EMAIL, PASSWORD);
    await waitForReady(page);
    await context.close();
  });

  test("the service goes away mid-session and comes back", async () => {
    const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
    await page.goto(server.url);
    await waitForReady(page);
    const settings = new SettingsPage(page);
    await settings.open(server.origin);

    await service.stop({ keep: true });
    // A screen that asks the service says it cannot reach it, and stays usable.
    await page.getByRole("link", { name: "所有档案" }).click();
    await page.getByRole("link", { name: "设置" }).click();
    await settings.accountInfo.getByText(/无法连接到服务/).waitFor();
    // Starting again with the service gone: the sign-in screen says why, and signing in
    // gives the defined network text, at once (no endless spinner).
    await page.reload();
    const signIn = new SignInPage(page);
    await signIn.waitFor();
    assert.match(await signIn.notice.textContent(), /无法连接到服务/);
    await signIn.signIn(EMAIL, PASSWORD);
    await signIn.message.waitFor({ timeout: 15000 });
    assert.equal(
      await signIn.message.textContent(),
      "网络连接失败 — 桌面端开发模式请检查前端服务(1420)和本地后端(3000)是否在运行",
    );
    assert.deepEqual(await seriousA11yViolations(page), []);

    // The service is back: trying again finds the sign-in still valid.
    await service.restart();
    await signIn.retry.click();
    await waitForReady(page);
    await page.close();
  });

  test("tokens and the password stay out of the data folder, the page and the logs", async () => {
    const page = await browser.newPage();
    await page.goto(server.url);
    await waitForReady(page);
    // Make the next service call refresh the access token.
    await service.admin("/api/admin/stats/reset", { method: "POST", body: {} });
    await service.admin("/api/admin/expire-access-tokens", { method: "POST", body: { email: EMAIL } });
    await new SettingsPage(page).open(server.origin);
    const stats = await service.admin("/api/admin/stats");
    assert.equal(stats.requests["POST /api/auth/refresh"], 1);

    const offenders = [];
    for (const file of filesUnder(server.dataDir)) {
      const content = readFileSync(file).toString("latin1");
      if (TOKEN.test(content) || content.includes(PASSWORD)) offenders.push(file);
    }
    assert.deepEqual(offenders, []);
    const storage = await page.evaluate(() => JSON.stringify({ ...localStorage, ...sessionStorage }));
    assert.doesNotMatch(storage, TOKEN);
    assert.equal(storage.includes(PASSWORD), false);
    assert.ok(server.logs.length > 0);
    for (const line of server.logs) {
      assert.doesNotMatch(line, TOKEN);
      assert.equal(line.includes(PASSWORD), false, line);
    }
    await page.close();
  });
});
