// Shared set-up for end-to-end tests: a real `tessaron-service` (test mode) and a
// `tessaron serve` on temporary data folders, Debian's headless Chromium driven by
// playwright-core, axe-core for accessibility, screenshots in both themes.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

const BIN = process.env.TESSARON_BIN ?? new URL("../../build/cli/tessaron", import.meta.url).pathname;
const SERVICE_BIN =
  process.env.TESSARON_SERVICE_BIN ?? join(dirname(dirname(BIN)), "service", "tessaron-service");
const CHROMIUM = process.env.TESSARON_CHROMIUM ?? "/usr/bin/chromium";

// Waits for the first line a child prints on stdout.
function firstLine(child, what) {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once("line", (line) => resolve(line.trim()));
    child.once("exit", (code) => reject(new Error(`${what} exited with ${code}`)));
  });
}

async function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill("SIGTERM");
  await new Promise((r) => (child.exitCode !== null || child.signalCode !== null ? r() : child.once("exit", r)));
}

// Starts the stand-in service in test mode (scripted model replies, admin endpoints) on a
// free port; resolves once it listens. `stop({ keep: true })` ends the process but keeps
// its data, and `restart()` starts it again on the same port and data (a service that
// went away and came back: the accounts and sessions are still there).
export async function startService() {
  const dataDir = mkdtempSync(join(tmpdir(), "tessaron-e2e-service-"));
  let child = null;
  let url = null;
  const launch = async (port) => {
    child = spawn(SERVICE_BIN, ["--data", dataDir, "--port", String(port), "--test-mode"], {
      stdio: ["ignore", "pipe", "ignore"],
    });
    const line = await firstLine(child, "tessaron-service");
    url = line.slice(line.indexOf("http"));
  };
  await launch(0);
  return {
    get url() {
      return url;
    },
    dataDir,
    // A test-mode admin call (/api/admin/...).
    async admin(path, { method = "GET", body } = {}) {
      const res = await fetch(url + path, {
        method,
        headers: body ? { "Content-Type": "application/json" } : {},
        body: body ? JSON.stringify(body) : undefined,
      });
      const text = await res.text();
      return text ? JSON.parse(text) : null;
    },
    async restart() {
      await launch(Number(new URL(url).port));
    },
    async stop({ keep = false } = {}) {
      await stopChild(child);
      if (!keep) rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

// Starts the browser-mode server; resolves once it printed its URL.
//   library: act on a library folder without sign-in (true) or start signed out (false)
//   serviceUrl: the service to talk to
//   keyring: run it with the real credential store, a throwaway gnome-keyring in a private
//     D-Bus session whose files live in `keyring` (a folder); a later server given the same
//     folder finds what an earlier one stored, as after quitting and starting again
//   dataDir: reuse the data folder of an earlier server (it is then not removed on stop)
//   dialogAnswers: a JSON file answering the native dialogs browser mode lacks (a queue;
//     see cli/answer_file_dialogs.h); what each dialog asked is appended to it + ".log"
export async function startServer({ library = true, serviceUrl, keyring, dataDir, dialogAnswers } = {}) {
  const ownDir = !dataDir;
  const dir = dataDir ?? mkdtempSync(join(tmpdir(), "tessaron-e2e-"));
  const args = ["--data-dir", join(dir, "appdata")];
  if (library) args.push("--library", join(dir, "library"));
  args.push("serve", "--port", "0");
  if (serviceUrl) args.push("--service-url", serviceUrl);
  if (dialogAnswers) args.push("--dialog-answers", dialogAnswers);
  let command = BIN;
  let commandArgs = args;
  let env = process.env;
  if (keyring) {
    mkdirSync(keyring, { recursive: true });
    command = "dbus-run-session";
    commandArgs = [
      "--",
      "bash",
      "-c",
      'echo -n tessaron-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$@"',
      "_",
      BIN,
      ...args,
    ];
    env = { ...process.env, XDG_DATA_HOME: keyring };
  }
  // Its own process group, so stopping it also ends the session bus and keyring it started.
  const child = spawn(command, commandArgs, { stdio: ["ignore", "pipe", "pipe"], env, detached: Boolean(keyring) });
  const logs = [];
  createInterface({ input: child.stderr }).on("line", (line) => {
    logs.push(line);
    if (process.env.TESSARON_E2E_VERBOSE) process.stderr.write(line + "\n");
  });
  const url = await firstLine(child, "tessaron serve");
  const parsed = new URL(url);
  return {
    url,
    origin: parsed.origin,
    token: parsed.searchParams.get("token"),
    dataDir: dir,
    // Every line the server wrote to standard error (its console log).
    logs,
    async stop() {
      if (keyring) {
        try {
          process.kill(-child.pid, "SIGTERM");
        } catch {
          // Already gone.
        }
      }
      await stopChild(child);
      if (ownDir) rmSync(dir, { recursive: true, force: true });
    },
  };
}

// A new tab of `browser` (or of a browser context) on the app's start address, failing
// the running test on any script error in the page.
export async function openApp(browser, server) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
  page.on("pageerror", (e) => assert.fail(`script error in the page: ${e.message}`));
  await page.goto(server.url);
  return page;
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

export const screenshotDir = process.env.TESSARON_SCREENSHOTS ?? join(tmpdir(), "tessaron-screenshots");

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// Runs axe-core in the page and returns the serious and critical violations (each with
// its rule id and the first offending elements), so a test can assert there are none.
export async function seriousA11yViolations(page) {
  // Evaluated through the debugging protocol, which the page's content security policy
  // (rightly) does not allow for inline scripts.
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(axeSource);
  const result = await page.evaluate(async () => {
    // eslint-disable-next-line no-undef
    const r = await axe.run(document, { resultTypes: ["violations"] });
    return r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.slice(0, 3).map((n) => n.target.join(" ")) }));
  });
  return result.filter((v) => v.impact === "serious" || v.impact === "critical");
}

// Switches the page between the light and dark theme the way a user's choice does.
export async function setTheme(page, theme) {
  await page.evaluate((t) => {
    localStorage.setItem("tessaron.theme", t);
    document.documentElement.classList.toggle("dark", t === "dark");
  }, theme);
}

// Saves `<name>-light.png` and `<name>-dark.png` of the page as it is, checking the
// accessibility of each; returns the serious violations found in either theme.
export async function screenshotBothThemes(page, name) {
  mkdirSync(screenshotDir, { recursive: true });
  const before = await page.evaluate(() => document.documentElement.classList.contains("dark"));
  const violations = [];
  for (const theme of ["light", "dark"]) {
    await setTheme(page, theme);
    await page.screenshot({ path: join(screenshotDir, `${name}-${theme}.png`) });
    for (const v of await seriousA11yViolations(page)) violations.push({ theme, ...v });
  }
  await setTheme(page, before ? "dark" : "light");
  return violations;
}
