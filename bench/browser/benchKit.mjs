// What the browser benchmarks share: their arguments, the Release build they run, the
// browser, browser mode on a library, and the figures' summary.
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";

export const root = resolve(new URL("../..", import.meta.url).pathname);
const require = createRequire(join(root, "tests/e2e/package.json"));
export const { chromium } = require("playwright-core");

// --name=value arguments (a bare --name is true).
export const args = Object.fromEntries(
  process.argv.slice(2).map((a) => {
    const [k, v] = a.replace(/^--/, "").split("=");
    return [k, v ?? true];
  }),
);
export const build = resolve(root, args.build ?? "build-bench");

export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.TESSARON_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update"],
  });
}

// Browser mode of the build on `library`; resolves with the printed address.
export async function startServe(library, dataDir) {
  const child = spawn(join(build, "cli/tessaron"), ["--data-dir", dataDir, "--library", library, "serve", "--port", "0"], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const url = await new Promise((res, rej) => {
    createInterface({ input: child.stdout }).once("line", (l) => res(l.trim()));
    child.once("exit", (code) => rej(new Error(`tessaron serve exited with ${code}`)));
  });
  return { child, url };
}

export function stats(values) {
  const v = [...values].sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.floor(q * v.length))];
  return { n: v.length, median: at(0.5), p95: at(0.95), max: v[v.length - 1] };
}
