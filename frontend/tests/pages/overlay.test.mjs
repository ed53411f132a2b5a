import assert from "node:assert/strict";
import path from "node:path";
import { describe, test } from "node:test";
import { ARTIFACTS, callsOf, openPage, pausePageClock, useServerAndBrowser } from "./harness.mjs";
import { netInfo, overlay, ring, settings, stats } from "./fixtures.mjs";

const shared = useServerAndBrowser();

function overlayWindow(label, replies = {}) {
  return openPage(shared.browser.browser, shared.server.origin, `/index.html?view=${label}`, {
    label,
    replies: {
      overlay_get: { reply: overlay },
      overlay_set: { reply: overlay },
      get_settings: { reply: settings },
      net_info: { reply: netInfo },
      ...replies,
    },
  });
}

const emit = (page, event, payload) => page.evaluate(([name, value]) => window.__standIn.emit(name, value), [event, payload]);

describe("crosshair window", () => {
  test("draws the stored crosshair on a transparent page and follows overlay-config", async () => {
    const { page, problems, close } = await overlayWindow("crosshair");
    const svg = page.locator("#crosshair-view svg");
    await svg.waitFor();
    assert.equal(await svg.getAttribute("data-shape"), "cross");
    assert.equal(await svg.getAttribute("width"), "200");
    assert.equal(await page.locator("#crosshair-view rect").count(), 8, "four outlines and four arms");
    assert.deepEqual(
      await page.evaluate(() => ({
        body: getComputedStyle(document.body).backgroundColor,
        html: getComputedStyle(document.documentElement).backgroundColor,
        grain: getComputedStyle(document.body, "::before").display,
        accent: document.documentElement.style.getPropertyValue("--accent"),
      })),
      { body: "rgba(0, 0, 0, 0)", html: "rgba(0, 0, 0, 0)", grain: "none", accent: settings.accent },
    );
    await page.screenshot({ path: path.join(ARTIFACTS, "crosshair-view.png"), omitBackground: true });

    await emit(page, "overlay-config", { ...overlay, enabled: false, crosshair: ring });
    await page.locator('#crosshair-view svg[data-shape="circle"]').waitFor();
    assert.equal(await page.locator("#crosshair-view circle").count(), 4, "ring and dot, each with its outline");

    const dot = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
    await emit(page, "overlay-config", { ...overlay, crosshair: { image: dot, imageSize: 64, opacity: 50 } });
    const picture = page.locator("#crosshair-view img");
    await picture.waitFor();
    assert.deepEqual(await picture.evaluate((node) => [node.getAttribute("src").slice(0, 15), node.alt, node.width, node.height]), ["data:image/png;", "", 64, 64]);
    assert.equal(await page.locator("#crosshair-view svg").count(), 0, "a picture replaces the drawing");

    await emit(page, "overlay-config", { ...overlay, crosshair: [1, 2, 3] });
    await page.locator('#crosshair-view svg[data-shape="cross"]').waitFor();
    assert.equal(await page.locator("#crosshair-view rect[fill='#00ff88']").count(), 4, "a stored array draws Classic");
    assert.deepEqual(problems, []);
    await close();
  });

  test("draws nothing without a record", async () => {
    const { page, problems, close } = await overlayWindow("crosshair", { overlay_get: { fail: "unreadable" } });
    await page.waitForTimeout(500);
    assert.equal(await page.locator("#root *").count(), 0);
    assert.deepEqual(problems, []);
    await close();
  });
});

test("each overlay window runs a script of its own, never the main view's", async () => {
  for (const [label, drawn] of [["crosshair", "#crosshair-view svg"], ["panel", "[data-tile]"]]) {
    const { page, problems, close } = await overlayWindow(label);
    await page.locator(drawn).first().waitFor();
    const scripts = await page.evaluate(() =>
      performance.getEntriesByType("resource").map((entry) => new URL(entry.name).pathname).filter((name) => name.endsWith(".js")),
    );
    assert.ok(scripts.some((name) => /\/overlayMain-[^/]*\.js$/.test(name)), `${label}: ${scripts}`);
    assert.deepEqual(scripts.filter((name) => /\/main-[^/]*\.js$/.test(name)), [], label);
    assert.deepEqual(problems, []);
    await close();
  }
});

describe("panel window", () => {
  const tile = (page, label) => page.locator(`[data-tile="${label}"]`);
  const stat = (page, label) => page.locator(`[data-stat="${label}"]`);
  const fill = (bar) => bar.locator("div.h-full").evaluate((node) => ({ width: node.style.width, colour: node.style.backgroundColor }));

  test("shows placeholders until the first figures, then the figures", async () => {
    const { page, problems, close } = await overlayWindow("panel");
    await page.getByText("Frankfurt, DE").waitFor();
    assert.equal(await page.getByTestId("session-timer").innerText(), "0:00:00");
    assert.match(await stat(page, "CPU").innerText(), /CPU\n–/);
    assert.match(await stat(page, "RAM").innerText(), /RAM\n–/);
    assert.equal(await page.locator("[data-stat] div.h-full").count(), 0, "no bars before the first figures");
    assert.equal(await page.locator('[data-stat^="GPU"]').count(), 0);
    assert.match(await tile(page, "Ping (datacenter)").innerText(), /–/);
    assert.match(await tile(page, "FPS cap").innerText(), /–/);
    // The longest label shows whole inside its tile.
    const label = await tile(page, "Ping (datacenter)").locator("div").first().evaluate((node) => ({
      cut: node.scrollWidth > node.clientWidth,
      inside: node.getBoundingClientRect().right <= node.parentElement.getBoundingClientRect().right,
    }));
    assert.deepEqual(label, { cut: false, inside: true });

    await emit(page, "overlay-stats", stats);
    await page.getByText("1:02:05").waitFor();
    assert.match(await stat(page, "CPU").innerText(), /91%/);
    assert.deepEqual(await fill(stat(page, "CPU")), { width: "91%", colour: "oklch(0.712 0.194 13.428)" });
    assert.match(await stat(page, "GPU").innerText(), /^GPU\n76%/, "a temperature of 0 is not shown");
    assert.equal((await fill(stat(page, "GPU"))).colour, "oklch(0.828 0.189 84.429)");
    assert.match(await stat(page, "RAM").innerText(), /12\.0 \/ 16 GB/);
    assert.deepEqual(await fill(stat(page, "RAM")), { width: "75%", colour: "var(--accent)" });
    assert.match(await tile(page, "Ping (datacenter)").innerText(), /42 ms/);
    assert.match(await tile(page, "FPS cap").innerText(), /240/);
    await page.waitForTimeout(800);
    await page.screenshot({ path: path.join(ARTIFACTS, "panel-view.png"), omitBackground: true });

    await emit(page, "overlay-stats", { ...stats, gpu: null, ping: null, pingDirect: true, fpsCap: null, ramUsed: 9000, ramTotal: 10000 });
    await tile(page, "Ping").waitFor();
    assert.equal(await page.locator('[data-stat^="GPU"]').count(), 0);
    assert.match(await tile(page, "Ping").innerText(), /–/);
    assert.match(await tile(page, "FPS cap").innerText(), /–/);
    assert.equal((await fill(stat(page, "RAM"))).colour, "oklch(0.828 0.189 84.429)", "90 % of memory is amber");

    await emit(page, "overlay-stats", { ...stats, gpuTemp: 64 });
    await stat(page, "GPU · 64°C").waitFor();
    assert.deepEqual(problems, []);
    await close();
  });

  test("an empty city shows a dash as the server", async () => {
    const { page, close } = await overlayWindow("panel", { net_info: { reply: { ...netInfo, city: "" } } });
    await page.getByText("Notes…").or(page.getByPlaceholder("Notes…")).waitFor();
    await page.waitForTimeout(300);
    assert.equal(await tile(page, "Server").innerText(), "Server\n–");
    assert.equal((await callsOf(page, "net_info")).length, 1);
    await close();
  });

  test("a profile chip writes its crosshair into a fresh record and is marked once the change comes back", async () => {
    const { page, close } = await overlayWindow("panel");
    const classicChip = page.getByRole("button", { name: "Classic" });
    const ringChip = page.getByRole("button", { name: "Ring" });
    await classicChip.waitFor();
    assert.equal(await classicChip.getAttribute("aria-pressed"), "true");
    assert.equal(await ringChip.getAttribute("aria-pressed"), "false");

    const fresh = { ...overlay, notes: "written elsewhere", hotkey: "Ctrl+Alt+P" };
    await page.evaluate((value) => window.__standIn.setReply("overlay_get", { reply: value }), fresh);
    await ringChip.click();
    await page.waitForFunction(() => window.__standIn.calls.some((call) => call.command === "overlay_set"));
    assert.deepEqual((await callsOf(page, "overlay_set")).map((call) => call.args), [{ overlay: { ...fresh, crosshair: ring } }]);
    assert.equal(await ringChip.getAttribute("aria-pressed"), "false", "not marked before the native side confirms");

    await emit(page, "overlay-config", { ...fresh, crosshair: ring });
    await page.waitForFunction(() => document.querySelector('button[aria-pressed="true"]')?.textContent === "Ring");
    await close();
  });

  test("notes are written once, 600 ms after the last key, and later records leave the text alone", async () => {
    const { page, close } = await overlayWindow("panel");
    const notes = page.getByPlaceholder("Notes…");
    await page.waitForFunction(() => document.querySelector("textarea")?.value === "rotate at 3");
    // The gaps between keys and the 600 ms are counted on the page's paused clock, so a busy
    // machine cannot stretch a gap between two keys into a write.
    await pausePageClock(page);
    await notes.press("End");
    for (const key of ", then B") {
      await notes.press(key === " " ? "Space" : key);
      await page.clock.runFor(80);
    }
    assert.equal(await notes.inputValue(), "rotate at 3, then B");
    await page.clock.runFor(510);
    assert.equal((await callsOf(page, "overlay_set")).length, 0, "nothing written before 600 ms after the last key");
    await page.clock.runFor(20);
    assert.equal((await callsOf(page, "overlay_set")).length, 1, "written 600 ms after the last key");
    await page.clock.runFor(700);
    assert.deepEqual((await callsOf(page, "overlay_set")).map((call) => call.args.overlay), [{ ...overlay, notes: "rotate at 3, then B" }]);

    await emit(page, "overlay-config", { ...overlay, notes: "from elsewhere" });
    await page.clock.runFor(200);
    assert.equal(await notes.inputValue(), "rotate at 3, then B");
    await close();
  });

  test("notes the native side refuses stay typed, with its reason under them until a write goes through", async () => {
    const refusal = "Vask keeps panel notes of at most 100,000 bytes, not 100,001: shorten them by 1 byte.";
    const { page, close } = await overlayWindow("panel", { overlay_set: { fail: refusal } });
    const notes = page.getByPlaceholder("Notes…");
    await page.waitForFunction(() => document.querySelector("textarea")?.value === "rotate at 3");
    await pausePageClock(page);
    await notes.press("End");
    await notes.press("X");
    await page.clock.runFor(700);
    await page.locator("[data-notes-refused]").waitFor();
    assert.equal(await page.locator("[data-notes-refused]").innerText(), refusal);
    assert.equal(await notes.inputValue(), "rotate at 3X");

    await page.evaluate((value) => window.__standIn.setReply("overlay_set", { reply: value }), overlay);
    await notes.press("Backspace");
    await page.clock.runFor(700);
    await page.locator("[data-notes-refused]").waitFor({ state: "detached" });
    await close();
  });
});
