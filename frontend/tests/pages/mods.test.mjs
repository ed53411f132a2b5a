import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { mainReplies } from "./fixtures.mjs";
import { modsReplies } from "./fixtures-mods.mjs";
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

async function openMods(overrides = {}, options = {}) {
  const opened = await openPage(chrome.browser, server.origin, "/index.html", {
    replies: modsReplies(mainReplies, overrides),
    reducedMotion: "reduce",
    ...options,
  });
  await opened.page.getByRole("heading", { name: "Mods", exact: true }).waitFor();
  return opened;
}

describe("mods page", () => {
  test("screenshot with realistic data", async () => {
    const { page, problems, close } = await openMods();
    await page.locator('[data-mod="m-odd"]').waitFor();
    await page.waitForTimeout(1000); // the sky tiles fade in one after another
    await mkdir(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: path.join(ARTIFACTS, "mods.png") });
    await page.locator("main").evaluate((main) => main.scrollTo(0, main.scrollHeight));
    await page.screenshot({ path: path.join(ARTIFACTS, "mods-installed.png") });
    assert.deepEqual(problems, []);
    await close();
  });
});
