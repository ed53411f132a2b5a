import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { mainReplies } from "./fixtures.mjs";
import { overlayReplies } from "./fixtures-overlay.mjs";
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

async function openOverlay(overrides = {}) {
  const opened = await openPage(chrome.browser, server.origin, "/index.html", {
    replies: overlayReplies(mainReplies, overrides),
    reducedMotion: "reduce",
  });
  await opened.page.getByRole("heading", { name: "Overlay", exact: true }).waitFor();
  return opened;
}

describe("overlay page", () => {
  test("screenshot with realistic data", async () => {
    const { page, problems, close } = await openOverlay();
    await mkdir(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: path.join(ARTIFACTS, "overlay.png") });
    assert.deepEqual(problems, []);
    await close();
  });
});
