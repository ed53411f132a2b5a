// Page-test harness: serves a built page from 127.0.0.1 with the shell's security policy, opens it
// in Debian's Chromium, and installs a stand-in for the shell's bridge that answers commands from
// fixtures and can fire events.
import { createServer } from "node:http";
import { mkdir, readFile } from "node:fs/promises";
import path from "node:path";
import { after, before } from "node:test";
import { chromium } from "playwright-core";

export const CONTENT_SECURITY_POLICY =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: https:; " +
  "connect-src ipc: http://ipc.localhost; object-src 'none'; base-uri 'self'; frame-src 'none'";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

export const DIST = path.resolve(import.meta.dirname, "../../test-dist");
export const ARTIFACTS = path.resolve(import.meta.dirname, "../../../test-artifacts");

// Any path that names no file is answered with the page document, as the shell does.
async function resolveAsset(root, urlPath) {
  let relative = decodeURIComponent(urlPath).replace(/\/$/, "").replace(/^\//, "");
  if (relative === "") relative = "index.html";
  for (const candidate of [relative, `${relative}.html`, `${relative}/index.html`, "index.html"]) {
    const full = path.join(root, candidate);
    if (!full.startsWith(root + path.sep)) continue;
    try {
      return { body: await readFile(full), type: TYPES[path.extname(full)] ?? "application/octet-stream" };
    } catch {
      // try the next candidate
    }
  }
  return null;
}

export async function startServer(root = DIST) {
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    const asset = await resolveAsset(root, url.pathname);
    if (!asset) {
      response.writeHead(404).end();
      return;
    }
    const headers = { "Content-Type": asset.type, "Cache-Control": "no-store" };
    if (asset.type.startsWith("text/html")) headers["Content-Security-Policy"] = CONTENT_SECURITY_POLICY;
    response.writeHead(200, headers).end(asset.body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return { origin: `http://127.0.0.1:${port}`, close: () => new Promise((resolve) => server.close(resolve)) };
}

/**
 * One server and one browser for the whole test file: started before its first test, closed after
 * its last. The artifacts folder exists by the time a test runs.
 */
export function useServerAndBrowser() {
  const shared = {};
  before(async () => {
    shared.server = await startServer();
    shared.browser = await startBrowser();
    await mkdir(ARTIFACTS, { recursive: true });
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.close();
  });
  return shared;
}

// Playwright gives every launch a fresh, temporary profile folder of its own.
export async function startBrowser() {
  const browser = await chromium.launch({
    executablePath: process.env.VASK_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  return {
    browser,
    close: () => browser.close(),
  };
}

// Runs inside the page before the bundle. `replies` maps a command name to { reply }, { fail } or
// { hold: true } (answered later with `release`); "*" stands for every command not named. Shell
// commands ("plugin:…") answer null unless named. A rule with `progress` (times in ms after the
// call) also sends "mod-create-progress" for the call's `progressKey` as the program does while it
// makes a mod: step n of as many as there are times, at the n-th time, on the page's clock.
function installStandIn({ label, replies }) {
  const calls = [];
  const listeners = new Map();
  const held = new Map();
  const copy = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
  const emit = (event, payload) => {
    for (const entry of listeners.get(event) ?? []) entry(copy(payload));
  };
  const answer = (command, args) => {
    const rule = replies[command] ?? (command.startsWith("plugin:") ? undefined : replies["*"]);
    if (rule?.progress && typeof args?.progressKey === "string") {
      const total = rule.progress.length;
      rule.progress.forEach((after, index) =>
        setTimeout(() => emit("mod-create-progress", { progressKey: args.progressKey, done: index + 1, total }), after),
      );
    }
    if (rule === undefined) {
      return command.startsWith("plugin:") ? Promise.resolve(null) : Promise.reject(`Command ${command} not found`);
    }
    if (rule.hold) {
      return new Promise((resolve, reject) => {
        if (!held.has(command)) held.set(command, []);
        held.get(command).push({ resolve, reject });
      });
    }
    if ("fail" in rule) return Promise.reject(rule.fail);
    return Promise.resolve(copy(rule.reply));
  };
  window.__VASK__ = Object.freeze({
    label,
    // As the real window shell reports it.
    system: "linux",
    invoke(command, args) {
      calls.push({ command, args: copy(args), at: Date.now() });
      return answer(command, args);
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      const entry = (payload) => handler(payload);
      listeners.get(event).add(entry);
      return () => listeners.get(event).delete(entry);
    },
  });
  window.__standIn = {
    calls,
    setReply(command, rule) {
      replies[command] = rule;
    },
    emit,
    listening(event) {
      return listeners.get(event)?.size ?? 0;
    },
    release(command, outcome) {
      const waiting = held.get(command) ?? [];
      held.delete(command);
      for (const { resolve, reject } of waiting) {
        if ("fail" in outcome) reject(outcome.fail);
        else resolve(copy(outcome.reply));
      }
      return waiting.length;
    },
  };
}

/**
 * Opens the page at `address` (for example "/index.html?view=panel") with the stand-in bridge.
 * Every request that does not go to the local server is refused, and policy violations and page
 * errors are collected in `problems`. With `pausedClock` the page loads under a paused fake clock
 * (`pausePageClock`), so its timers move only when the test says so from its very first one. The
 * main view is opened once its script has taken over; with `holdScript` the view's script is held until
 * `releaseScript()`, so the page shows only the first frame its markup holds.
 */
// Runs inside the page before the bundle, standing where React's developer tools would: counts the
// renders React commits to the page, and the pictures (img elements) a commit drew again with new
// properties, which a commit that leaves a picture as it was does not.
function installCommitWatch() {
  const seen = new WeakMap();
  window.__commits = { count: 0, pictures: 0 };
  const look = (first) => {
    for (let fiber = first; fiber; fiber = fiber.sibling) {
      if (typeof fiber.type === "string" && fiber.type === "img" && fiber.stateNode) {
        const before = seen.get(fiber.stateNode);
        if (before !== undefined && before !== fiber.memoizedProps) window.__commits.pictures += 1;
        seen.set(fiber.stateNode, fiber.memoizedProps);
      }
      look(fiber.child);
    }
  };
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    inject: () => 1,
    onCommitFiberRoot(_renderer, root) {
      window.__commits.count += 1;
      look(root.current);
    },
    onCommitFiberUnmount() {},
    onPostCommitFiberRoot() {},
  };
}

/**
 * With `watchCommits`, `window.__commits` counts React's commits and the pictures they drew again.
 */
export async function openPage(
  browser,
  origin,
  address,
  { label = "main", replies = {}, reducedMotion, pausedClock = false, watchCommits = false, holdScript = false, viewport } = {},
) {
  const context = await browser.newContext({ viewport: viewport ?? viewportFor(label), reducedMotion });
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`console: ${message.text()}`);
  });
  let releaseScript = () => {};
  const scriptHeld = holdScript ? new Promise((resolve) => (releaseScript = resolve)) : null;
  await page.route("**/*", async (route) => {
    const url = route.request().url();
    if (scriptHeld && VIEW_SCRIPT.test(new URL(url).pathname)) await scriptHeld;
    if (url.startsWith(origin) || url.startsWith("data:")) return route.continue();
    problems.push(`outside request: ${url}`);
    return route.abort();
  });
  await page.addInitScript(installStandIn, { label, replies });
  if (watchCommits) await page.addInitScript(installCommitWatch);
  if (pausedClock) await pausePageClock(page);
  await page.goto(origin + address);
  const mainView = !new URL(address, origin).searchParams.get("view");
  if (mainView && !holdScript) {
    if (pausedClock) await letFirstFramePaint(page);
    await mainViewTakenOver(page);
  }
  return { page, problems, releaseScript, close: () => context.close() };
}

// The script that draws the view: the main view's, which takes over the first frame the page holds
// as markup, or an overlay window's own.
const VIEW_SCRIPT = /^\/assets\/(main|overlayMain)-[^/]*\.js$/;

/**
 * Waits until the main view's script has taken over the markup of its first frame. The page shows
 * that frame before the script comes, and a press before then is answered only once it has.
 * Polled from the test, not in the page, whose clock may stand still.
 */
export async function mainViewTakenOver(page, timeout = 10_000) {
  const end = Date.now() + timeout;
  const takenOver = () =>
    page.evaluate(() => {
      const first = document.querySelector("#root > *");
      return first !== null && Object.keys(first).some((key) => key.startsWith("__reactFiber$"));
    });
  while (!(await takenOver())) {
    if (Date.now() > end) throw new Error("the main view's script did not take over its first frame");
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

function viewportFor(label) {
  if (label === "crosshair") return { width: 200, height: 200 };
  if (label === "panel") return { width: 280, height: 420 };
  return { width: 1280, height: 800 };
}

/**
 * Installs Playwright's fake clock on the page and pauses it. The fake clock runs on from the install
 * until the pause, and a busy machine can take seconds between the two calls, so the pause lies well
 * ahead: a pause in the fake clock's past is refused. Called before the page loads, both are played
 * back in the document as it starts.
 */
export async function pausePageClock(page) {
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 30_000);
}

/**
 * The main view asks for its script once its first frame is painted, and under a paused clock the
 * page's frames stand still too: the clock is moved on by a few frames.
 */
export async function letFirstFramePaint(page) {
  await page.clock.runFor(100);
}

/** The calls the page has sent so far, optionally only those of one command. */
export async function callsOf(page, command) {
  const calls = await page.evaluate(() => window.__standIn.calls);
  return command ? calls.filter((call) => call.command === command) : calls;
}
