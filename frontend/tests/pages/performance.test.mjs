import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { mainReplies, status } from "./fixtures.mjs";
import { perfReplies, snapshot } from "./fixtures-perf.mjs";
import { ARTIFACTS, callsOf, openPage, startBrowser, startServer } from "./harness.mjs";

let server;
let chrome;
before(async () => {
  server = await startServer();
  chrome = await startBrowser();
});
after(async () => {
  await chrome?.close();
  await server?.close();
});

async function openPerf(overrides = {}, options = {}) {
  const opened = await openPage(chrome.browser, server.origin, "/index.html", {
    replies: perfReplies(mainReplies, overrides),
    reducedMotion: "reduce",
    ...options,
  });
  await opened.page.getByRole("heading", { name: "Performance" }).waitFor();
  return opened;
}

const toast = (page) => page.getByRole("status");

describe("performance page", () => {
  test("screenshot with realistic data", async () => {
    const { page, problems, close } = await openPerf();
    await page.getByText("Frankfurt, DE").waitFor();
    await mkdir(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: path.join(ARTIFACTS, "performance.png"), fullPage: true });
    await page.locator("main").evaluate((main) => main.scrollTo(0, main.scrollHeight));
    await page.screenshot({ path: path.join(ARTIFACTS, "performance-flags.png") });
    assert.deepEqual(problems, []);
    await close();
  });
});
