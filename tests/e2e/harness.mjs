// Shared set-up for end-to-end tests: a `tessaron serve` on a temporary data folder and
// Debian's headless Chromium driven by playwright-core.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

const BIN = process.env.TESSARON_BIN ?? new URL("../../build/cli/tessaron", import.meta.url).pathname;
const CHROMIUM = process.env.TESSARON_CHROMIUM ?? "/usr/bin/chromium";

// Starts the browser-mode server; resolves once it printed its URL.
export async function startServer({ library = true } = {}) {
  const dataDir = mkdtempSync(join(tmpdir(), "tessaron-e2e-"));
  const args = ["--data-dir", join(dataDir, "appdata")];
  if (library) args.push("--library", join(dataDir, "library"));
  args.push("serve", "--port", "0");
  const child = spawn(BIN, args, { stdio: ["ignore", "pipe", "inherit"] });
  const url = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once("line", (line) => resolve(line.trim()));
    child.once("exit", (code) => reject(new Error(`tessaron serve exited with ${code}`)));
  });
  const parsed = new URL(url);
  return {
    url,
    origin: parsed.origin,
    token: parsed.searchParams.get("token"),
    dataDir,
    async stop() {
      child.kill("SIGTERM");
      await new Promise((r) => (child.exitCode !== null ? r() : child.once("exit", r)));
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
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
