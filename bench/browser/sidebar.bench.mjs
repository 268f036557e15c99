// The sidebar at a large library, in the real browser against the real core:
//   - the library tree: loading it, rendering it, and the frame that shows it;
//   - scrolling the tree: frame intervals while it scrolls (60 fps is one frame per
//     16.7 ms);
//   - search: from the moment the typed text settles (150 ms after the last key) to the
//     results on screen, and from the last key.
// Figures come from the interface's performance marks (ui/src/shell/perfMarks.ts), read
// after each step; nothing here asserts a time.
//
// Usage: node bench/browser/sidebar.bench.mjs [--build=build-bench] [--pages=10000]
//          [--groups=300] [--rounds=10] [--queries=40] [--keep]
// Needs a Release build with the benchmarks (./tessaron bench makes one) and the npm
// packages of tests/e2e (playwright-core).
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { args, build, launchBrowser, startServe, stats } from "./benchKit.mjs";

const pages = Number(args.pages ?? 10000);
const groups = Number(args.groups ?? 300);
const rounds = Number(args.rounds ?? 10);
const queryCount = Number(args.queries ?? 40);

const ms = (x) => `${x.toFixed(1)} ms`;
const line = (label, s) => console.log(`  ${label.padEnd(34)} median ${ms(s.median)}  p95 ${ms(s.p95)}  max ${ms(s.max)}  (n=${s.n})`);

// The latest mark of a name, or null.
const markTime = (page, name) =>
  page.evaluate((n) => {
    const list = performance.getEntriesByName(n, "mark");
    return list.length ? list[list.length - 1].startTime : null;
  }, name);

async function waitForMarkAfter(page, name, after) {
  await page.waitForFunction(
    ([n, t]) => performance.getEntriesByName(n, "mark").some((m) => m.startTime > t),
    [name, after],
    { timeout: 30000, polling: 5 },
  );
  return markTime(page, name);
}

const dir = mkdtempSync(join(tmpdir(), "tessaron-bench-sidebar-"));
let server;
let browser;
try {
  const t0 = Date.now();
  const generated = JSON.parse(
    execFileSync(join(build, "bench/tessaron-bench-library"), [`--dir=${join(dir, "library")}`, `--pages=${pages}`, `--groups=${groups}`, `--queries=${queryCount}`], {
      encoding: "utf8",
    }),
  );
  console.log(`library: ${generated.pages} live pages in ${generated.groups} groups (generated in ${Date.now() - t0} ms)`);

  server = await startServe(generated.path, join(dir, "appdata"));
  browser = await launchBrowser();
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(server.url);
  await page.locator(".tree-row").first().waitFor({ timeout: 60000 });
  await waitForMarkAfter(page, "tessaron:tree-frame", 0);
  const rows = await page.evaluate(() => Math.round(document.querySelector(".tree").offsetHeight / 30));
  const drawn = await page.locator(".tree-row").count();
  console.log(`tree: ${rows} rows in the open tree, ${drawn} of them drawn`);

  // --- tree: load and render, first open and then reloads (a page change elsewhere) ---
  const load = [];
  const render = [];
  const frame = [];
  const measureTree = async () => {
    const request = await markTime(page, "tessaron:tree-request");
    const data = await markTime(page, "tessaron:tree-data");
    const rendered = await markTime(page, "tessaron:tree-rendered");
    const shown = await markTime(page, "tessaron:tree-frame");
    load.push(data - request);
    render.push(rendered - data);
    frame.push(shown - data);
  };
  await measureTree();
  for (let i = 0; i < rounds; i++) {
    const before = await page.evaluate(() => performance.now());
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await waitForMarkAfter(page, "tessaron:tree-frame", before);
    await measureTree();
  }
  const treeCall = [];
  for (let i = 0; i < rounds; i++) {
    treeCall.push(
      await page.evaluate(async () => {
        const t = performance.now();
        const res = await fetch("/invoke", { method: "POST", headers: { "Content-Type": "application/json" }, body: '{"command":"store.loadPageTree","args":{}}' });
        await res.text();
        return performance.now() - t;
      }),
    );
  }
  console.log("tree (the first figure of each row is the first open, then reloads)");
  console.log(`  first open: load ${ms(load[0])}, render ${ms(render[0])}, to screen ${ms(frame[0])}`);
  line("store.loadPageTree round trip", stats(treeCall));
  line("load (core + transfer + parse)", stats(load));
  line("render (data → commit)", stats(render));
  line("render to screen (data → frame)", stats(frame));

  // --- scrolling: one scroll step per frame for four seconds, by script and by wheel ---
  const scrollByScript = await page.evaluate(
    () =>
      new Promise((done) => {
        const el = document.querySelector(".tree-scroll");
        el.scrollTop = 0;
        const intervals = [];
        let last = null;
        const step = (t) => {
          if (last !== null) intervals.push(t - last);
          last = t;
          el.scrollTop += 90;
          if (intervals.length < 240 && el.scrollTop + el.clientHeight < el.scrollHeight) requestAnimationFrame(step);
          else done(intervals);
        };
        requestAnimationFrame(step);
      }),
  );
  const box = await page.locator(".tree-scroll").boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.evaluate(() => {
    window.__frames = [];
    let last = null;
    window.__stop = false;
    const tick = (t) => {
      if (last !== null) window.__frames.push(t - last);
      last = t;
      if (!window.__stop) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  for (let i = 0; i < 200; i++) await page.mouse.wheel(0, 120);
  const scrollByWheel = await page.evaluate(() => {
    window.__stop = true;
    return window.__frames;
  });
  console.log("scrolling the tree (frame intervals; 16.7 ms = 60 fps)");
  for (const [label, intervals] of [["by script, 90 px per frame", scrollByScript], ["by mouse wheel, 200 × 120 px", scrollByWheel]]) {
    const s = stats(intervals);
    const late = intervals.filter((x) => x > 16.7 * 1.5).length;
    const fps = (1000 * intervals.length) / intervals.reduce((a, b) => a + b, 0);
    line(label, s);
    console.log(`  ${"".padEnd(34)} ${fps.toFixed(1)} fps, ${late} of ${intervals.length} frames later than 25 ms`);
  }

  // --- search: type each query, measure from the settled text and from the last key ---
  const search = page.getByRole("searchbox", { name: "搜索档案" });
  const settledToRendered = [];
  const settledToFrame = [];
  const keyToFrame = [];
  const core = [];
  for (const query of generated.queries) {
    await search.fill("");
    await page.waitForTimeout(200);
    const before = await page.evaluate(() => performance.now());
    await search.pressSequentially(query, { delay: 40 });
    const shown = await waitForMarkAfter(page, "tessaron:search-frame", before);
    const settled = await markTime(page, "tessaron:search-settled");
    const rendered = await markTime(page, "tessaron:search-rendered");
    const lastKey = await markTime(page, "tessaron:search-input");
    settledToRendered.push(rendered - settled);
    settledToFrame.push(shown - settled);
    keyToFrame.push(shown - lastKey);
    core.push(
      await page.evaluate(async (q) => {
        const t = performance.now();
        await fetch("/invoke", { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ command: "search.searchLibrary", args: { query: q } }) });
        return performance.now() - t;
      }, query),
    );
  }
  console.log(`search (${generated.queries.length} queries of real terms, Chinese and Latin)`);
  line("core round trip alone", stats(core));
  line("settled text → results committed", stats(settledToRendered));
  line("settled text → results on screen", stats(settledToFrame));
  line("last key → results on screen", stats(keyToFrame));
  console.log("  (the last figure includes the 150 ms the text waits to settle)");
} finally {
  await browser?.close();
  server?.child.kill("SIGTERM");
  if (!args.keep) rmSync(dir, { recursive: true, force: true });
}
