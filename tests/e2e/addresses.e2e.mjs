// Every address of the table opens its screen, or the gate of the boot state.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchBrowser, startServer } from "./harness.mjs";
import { seedLibrary } from "./pages/core.mjs";

// Goes to an address inside the running app (as a link would) and returns where it landed
// and how many history entries that took.
async function visit(page, address) {
  const before = await page.evaluate(() => history.length);
  await page.evaluate((a) => {
    history.pushState({}, "", a);
    dispatchEvent(new PopStateEvent("popstate"));
  }, address);
  await page.waitForTimeout(50);
  await page.waitForLoadState();
  return { path: await page.evaluate(() => location.pathname), added: (await page.evaluate(() => history.length)) - before };
}

describe("addresses", () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  test("ready: every main address opens inside the main layout; the others redirect or stand alone", async () => {
    const server = await startServer();
    try {
      await seedLibrary(server, { pages: [{ title: "第一页", slug: "第一页" }] });
      const page = await browser.newPage();
      await page.goto(server.url);
      const sidebar = page.getByRole("complementary", { name: "侧栏" });
      await sidebar.waitFor();
      const main = [
        "/",
        "/recycle-bin",
        "/entry/" + encodeURIComponent("第一页"),
        "/edit/p0",
        "/new",
        "/settings",
        "/ask",
        "/graph",
        "/diary",
      ];
      for (const address of main) {
        const landed = await visit(page, address);
        assert.equal(decodeURIComponent(landed.path), decodeURIComponent(address), address);
        await sidebar.waitFor();
        assert.ok((await page.locator("main").innerText()).trim().length > 0, `${address} shows a screen`);
      }
      await visit(page, "/recycle-bin");
      await page.getByRole("heading", { name: "回收箱" }).waitFor();

      // Redirects replace the history entry.
      for (const [address, target] of [["/login", "/"], ["/register", "/"], ["/no/such/screen", "/"], ["/entry", "/"]]) {
        await visit(page, "/settings");
        const landed = await visit(page, address);
        await page.waitForURL(server.origin + target);
        assert.equal(landed.added, 1, `${address}: the redirect replaced the pushed entry`);
      }
      // These two stand outside the main layout.
      for (const address of ["/setup-recovery-key", "/restore"]) {
        const landed = await visit(page, address);
        assert.equal(landed.path, address);
        await sidebar.waitFor({ state: "detached" });
      }
      await page.close();
    } finally {
      await server.stop();
    }
  });

  test("login: every address but the sign-in screens goes to /login, and the shortcuts rest", async () => {
    const server = await startServer({ library: false });
    try {
      const page = await browser.newPage();
      await page.goto(server.url);
      await page.waitForURL(server.origin + "/login");
      for (const address of ["/", "/recycle-bin", "/entry/x", "/settings", "/restore", "/no/such"]) {
        await visit(page, address);
        await page.waitForURL(server.origin + "/login");
      }
      for (const address of ["/register", "/setup-recovery-key"]) {
        const landed = await visit(page, address);
        assert.equal(landed.path, address);
      }
      await page.keyboard.press("Control+k");
      await page.waitForTimeout(200);
      assert.equal(await page.getByRole("dialog").count(), 0);
      await page.close();
    } finally {
      await server.stop();
    }
  });
});
