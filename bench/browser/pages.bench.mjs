// The page screens at a large library, in the real browser against the real core: a
// library of 10,000 pages with one page of a 1 MB body.
//   - home: from the ready state (the main layout with the home screen mounted) to the
//     frame that shows the recent-page cards and the type chips;
//   - opening the long page: from the navigation inside the app to the frame that shows
//     its body;
//   - typing in the long page in the editor: per keystroke, from its start (keydown, or
//     beforeinput for text no key types) until the text is in and the editor's handlers
//     ran (and, from Event Timing, how many keystrokes took longer than 16 ms from the
//     text insertion to the next paint);
//   - the [[ picker: from the last keystroke of a query to its ranked answer on screen.
// Each first run after start is reported on its own (cold), then the later runs. Times
// come from performance.now() inside the page, recorded by an observer injected before
// the interface loads; nothing here asserts a time.
//
// Usage: node bench/browser/pages.bench.mjs [--build=build-bench] [--pages=10000]
//          [--runs=7] [--only=home,open,typing,picker]
// Needs a Release build with the benchmarks (./tessaron bench makes one) and the npm
// packages of tests/e2e (playwright-core).
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { args, build, launchBrowser, startServe, stats } from "./benchKit.mjs";

const pageCount = Number(args.pages ?? 10000);
const runs = Number(args.runs ?? 7);
const only = args.only ? new Set(String(args.only).split(",")) : null;
const measure = (name) => !only || only.has(name);

const fmt = ({ n, median, p95, max }) => `median ${median.toFixed(1)} ms, p95 ${p95.toFixed(1)} ms, max ${max.toFixed(1)} ms (n=${n})`;

const dir = mkdtempSync(join(tmpdir(), "tessaron-bench-pages-"));
console.log(`generating a library of ${pageCount} pages in ${dir} …`);
const generated = JSON.parse(
  execFileSync(join(build, "bench/tessaron-bench-library"), [`--dir=${join(dir, "library")}`, `--pages=${pageCount}`, "--live", "--long-page-bytes=1000000"], {
    encoding: "utf8",
  }),
);
const info = { library: generated.path, pages: generated.pages, bigPage: generated.longPage };
console.log(`library: ${info.pages} live pages; long page "${info.bigPage.slug}" with a ${(info.bigPage.bytes / 1e6).toFixed(2)} MB body`);

const server = await startServe(info.library, join(dir, "appdata"));
const url = server.url;
const origin = new URL(url).origin;
const browser = await launchBrowser();

// Records, in page time, when the screens reach the states measured below.
function observer() {
  const marks = (window.__bench = { keys: [] });
  const seen = () => {
    if (marks.quiet) return;
    const t = performance.now();
    if (!marks.home && document.querySelector('[data-screen="/"]')) marks.home = t;
    if (!marks.cards && document.querySelector(".home-card") && document.querySelector(".home-chip + .home-chip")) {
      marks.cards = t;
      requestAnimationFrame(() => (marks.cardsFrame = performance.now()));
    }
    const body = document.querySelector('[data-testid="reader-body"]');
    if (marks.openAt && !marks.bodyShown && body && body.childElementCount > 0) {
      marks.bodyShown = t;
      requestAnimationFrame(() => (marks.bodyFrame = performance.now()));
    }
    const picker = document.querySelector("[data-answered-query]");
    if (picker && marks.waitQuery !== undefined && picker.getAttribute("data-answered-query") === marks.waitQuery && !marks.answered) marks.answered = t;
  };
  new MutationObserver(seen).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ["data-answered-query"] });
  // Per keystroke: from its start until the work it caused has run — the browser's text
  // insertion, the events, and the editor's mutation observer with everything it calls
  // (its microtask was queued when the text changed, so it runs before ours). A keystroke
  // starts at its keydown; text no key types (an input method's, or the test driver's for
  // characters off the keyboard, inserted whole) starts at its beforeinput.
  let keyDown = false;
  addEventListener("keydown", () => {
    marks.keyAt = performance.now();
    keyDown = true;
  }, true);
  addEventListener("keyup", () => (keyDown = false), true);
  addEventListener("beforeinput", () => {
    if (!keyDown) marks.keyAt = performance.now();
  }, true);
  addEventListener(
    "input",
    () => {
      const start = marks.keyAt;
      queueMicrotask(() => marks.keys.push(performance.now() - start));
    },
    true,
  );
  // Event Timing: a beforeinput's duration runs from the keystroke's text insertion to
  // the next paint.
  marks.slowEvents = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (e.name === "beforeinput") marks.slowEvents.push(e.duration);
  }).observe({ type: "event", durationThreshold: 16, buffered: true });
}

async function newPage() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  await context.addInitScript(observer);
  const page = await context.newPage();
  return { context, page };
}

const results = {};
try {
  // 1. Home: from the ready state (the main layout with the home screen mounted) to the
  // cards and filter chips shown. The first load after start reads every page file once.
  const home = [];
  const homeTotal = [];
  let coldHome = null;
  for (let i = 0; measure("home") && i <= runs; i++) {
    const { context, page } = await newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.__bench.cardsFrame);
    const m = await page.evaluate(() => window.__bench);
    const nav = await page.evaluate(() => performance.getEntriesByType("navigation")[0].startTime);
    if (i === 0) coldHome = m.cardsFrame - m.home;
    else {
      home.push(m.cardsFrame - m.home);
      homeTotal.push(m.cardsFrame - nav);
    }
    await context.close();
  }
  if (measure("home")) results.home = { cold: coldHome, warm: stats(home), fromNavigation: stats(homeTotal) };

  // 2. The long page: from the navigation inside the app to its body on screen.
  const open = [];
  let coldOpen = null;
  for (let i = 0; measure("open") && i <= runs; i++) {
    const { context, page } = await newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.__bench.cardsFrame);
    await page.evaluate((slug) => {
      window.__bench.openAt = performance.now();
      history.pushState({}, "", "/entry/" + encodeURIComponent(slug));
      dispatchEvent(new PopStateEvent("popstate"));
    }, info.bigPage.slug);
    await page.waitForFunction(() => window.__bench.bodyFrame, null, { timeout: 60000 });
    const m = await page.evaluate(() => window.__bench);
    if (i === 0) coldOpen = m.bodyFrame - m.openAt;
    else open.push(m.bodyFrame - m.openAt);
    await context.close();
  }
  if (measure("open")) results.open = { cold: coldOpen, warm: stats(open) };

  // 3. Typing at the end and at the start of the long page in the editor.
  if (measure("typing")) {
    const { context, page } = await newPage();
    await page.goto(url);
    const t0 = Date.now();
    await page.goto(origin + "/edit/" + encodeURIComponent(info.bigPage.id));
    const body = page.getByRole("textbox", { name: "内容" });
    await body.waitFor({ timeout: 60000 });
    await page.waitForFunction(() => document.querySelectorAll(".ql-editor > *").length > 100, null, { timeout: 60000 });
    results.editorLoad = Date.now() - t0;
    await body.click();
    // The measuring observer is not needed here; its own work must not count.
    await page.evaluate(() => (window.__bench.quiet = true));
    results.typing = {};
    for (const [where, key] of [["end", "Control+End"], ["start", "Control+Home"]]) {
      await page.keyboard.press(key);
      await page.evaluate(() => {
        window.__bench.keys = [];
        window.__bench.slowEvents = [];
      });
      await page.keyboard.type("Typing in a long page, 在长文里打字。".repeat(2), { delay: 40 });
      await page.waitForTimeout(300);
      const m = await page.evaluate(() => window.__bench);
      results.typing[where] = { handler: stats(m.keys), slow: m.slowEvents.length, keystrokes: m.keys.length, longest: Math.max(0, ...m.slowEvents) };
    }
    await context.close();
  }

  // 4. The [[ picker: from the last keystroke of a query to its ranked answer on screen.
  if (measure("picker")) {
    const titles = JSON.parse(
      execFileSync(join(build, "cli/tessaron"), ["--data-dir", join(dir, "appdata2"), "--library", info.library, "invoke", "store.listAllPages", "{}"], {
        encoding: "utf8",
        maxBuffer: 256 * 1024 * 1024,
      }),
    ).map((p) => p.title);
    const queries = [];
    for (let i = 0; queries.length < 20; i += Math.floor(titles.length / 23)) {
      const t = Array.from(titles[i % titles.length]).filter((c) => c !== "[" && c !== "]");
      if (t.length >= 3) queries.push(t.slice(0, 2 + (queries.length % 3)).join(""));
    }
    const { context, page } = await newPage();
    await page.goto(url);
    await page.goto(origin + "/new");
    const body = page.getByRole("textbox", { name: "内容" });
    await body.waitFor();
    await body.click();
    const answers = [];
    for (const q of queries) {
      await page.keyboard.type("[[" + q.slice(0, -1), { delay: 30 });
      await page.evaluate((query) => {
        window.__bench.waitQuery = query;
        window.__bench.answered = undefined;
      }, q);
      await page.keyboard.type(q.slice(-1));
      await page.waitForFunction(() => window.__bench.answered);
      const m = await page.evaluate(() => window.__bench);
      answers.push(m.answered - m.keyAt);
      await page.keyboard.press("Escape");
      await page.keyboard.press("Control+a");
      await page.keyboard.press("Delete");
    }
    results.picker = { queries: queries.length, answer: stats(answers) };
    await context.close();
  }
} finally {
  await browser.close();
  server.child.kill("SIGTERM");
  rmSync(dir, { recursive: true, force: true });
}

console.log("");
if (results.home) {
  console.log(`home, ready state → cards and chips painted: ${fmt(results.home.warm)}; first load after start ${results.home.cold.toFixed(1)} ms (target ≤ 300 ms)`);
  console.log(`   (from navigation start: ${fmt(results.home.fromNavigation)})`);
}
if (results.open) {
  console.log(`long page (${(info.bigPage.bytes / 1e6).toFixed(2)} MB body), open → first paint: ${fmt(results.open.warm)}; first open after start ${results.open.cold.toFixed(1)} ms (target ≤ 500 ms)`);
}
if (results.typing) {
  console.log(`editor on the long page loaded in ${results.editorLoad} ms`);
  for (const where of ["end", "start"]) {
    const t = results.typing[where];
    console.log(`typing at the ${where} of the long page, keystroke → text inserted and the editor's handlers done: ${fmt(t.handler)} (target ≤ 16 ms)`);
    console.log(`   keystrokes over 16 ms from text insertion to the next paint (Event Timing): ${t.slow} of ${t.keystrokes}, longest ${t.longest} ms`);
  }
}
if (results.picker) console.log(`[[ picker, last keystroke → ranked answer shown (${results.picker.queries} queries): ${fmt(results.picker.answer)} (target ≤ 30 ms)`);
