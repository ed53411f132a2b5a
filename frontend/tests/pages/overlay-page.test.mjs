import assert from "node:assert/strict";
import path from "node:path";
import { describe, test } from "node:test";
import { classic, mainReplies, ring } from "./fixtures.mjs";
import { overlay, overlayReplies, picture, tight } from "./fixtures-overlay.mjs";
import { ARTIFACTS, callsOf, openPage, pausePageClock, useServerAndBrowser } from "./harness.mjs";
import { expectToast, unnamedFields, waitForCalls } from "./wait.mjs";

const shared = useServerAndBrowser();

async function openOverlay(overrides = {}) {
  const opened = await openPage(shared.browser.browser, shared.server.origin, "/index.html", {
    replies: overlayReplies(mainReplies, overrides),
    reducedMotion: "reduce",
  });
  await opened.page.getByRole("heading", { name: "Overlay", exact: true }).waitFor();
  return opened;
}

const KEY_ORDER = ["shape", "size", "thickness", "gap", "color", "outline", "dot", "dotSize", "opacity", "imageSize"];
const normalised = (crosshair) => ({ ...crosshair, imageSize: crosshair.imageSize ?? 48 });
const sent = async (page, count = 1) => (await waitForCalls(page, "overlay_set", count)).map((call) => call.args.overlay);

async function slide(page, label, value) {
  await page.getByRole("slider", { name: label }).evaluate((input, next) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, String(next));
    input.dispatchEvent(new Event("input", { bubbles: true }));
  }, value);
}

describe("overlay page", () => {
  test("screenshots with realistic data: the stored record as the editor, library, profiles, code and hotkey show it", async () => {
    const { page, problems, close } = await openOverlay();
    await page.screenshot({ path: path.join(ARTIFACTS, "overlay.png") });
    await page.getByRole("button", { name: "Grass" }).click();
    await page.locator("main").evaluate((main) => main.scrollTo(0, main.scrollHeight));
    await page.screenshot({ path: path.join(ARTIFACTS, "overlay-lower.png") });

    assert.equal(await page.getByRole("switch", { name: "Crosshair in Roblox" }).getAttribute("aria-checked"), String(overlay.enabled));
    assert.deepEqual(await page.locator('[data-library][aria-pressed="true"]').evaluateAll((tiles) => tiles.map((tile) => tile.dataset.library)), ["Classic"]);
    assert.deepEqual(await page.locator("[data-profile]").evaluateAll((chips) => chips.map((chip) => chip.dataset.profile)), overlay.saved.map((entry) => entry.name));
    assert.equal(await page.getByRole("textbox", { name: "Share code" }).inputValue(), "VASK-WzEsMCw4LDIsNCwiMDBmZjg4IiwxLDAsMiwxMDBd");
    assert.equal(await page.locator("[data-hotkey]").innerText(), overlay.hotkey);
    assert.equal(await page.locator('[data-shape-button="cross"]').getAttribute("aria-pressed"), "true");
    assert.equal(await page.locator('[data-slider="Length"]').textContent(), `Length${classic.size}px`);
    assert.equal(await page.locator('[data-slider="Gap"]').textContent(), `Gap${classic.gap}px`);
    assert.equal(await page.locator('[data-swatch="#00ff88"]').getAttribute("aria-pressed"), "true");
    assert.deepEqual(await unnamedFields(page), []);
    assert.deepEqual(problems, []);
    await close();
  });

  test("a slider run sends one write, 120 ms after the last move, with the normalised crosshair", async () => {
    const { page, close } = await openOverlay();
    await pausePageClock(page);
    for (const value of [9, 10, 11, 12]) {
      await slide(page, "Length", value);
      await page.clock.runFor(100);
    }
    await page.clock.runFor(19);
    assert.deepEqual(await callsOf(page, "overlay_get"), [(await callsOf(page, "overlay_get"))[0]], "nothing before 120 ms");
    await page.clock.runFor(2);
    const calls = await waitForCalls(page, "overlay_set");
    await page.clock.runFor(500);
    assert.equal((await callsOf(page, "overlay_set")).length, 1);
    const { crosshair } = calls[0].args.overlay;
    assert.deepEqual(Object.keys(crosshair), KEY_ORDER);
    assert.deepEqual(crosshair, { ...normalised(classic), size: 12 });
    assert.equal(await page.locator('[data-slider="Length"]').textContent(), "Length12px");
    await close();
  });

  test("writes keep what the panel changed meanwhile and replace only the fields changed here", async () => {
    const { page, close } = await openOverlay();
    const fromPanel = { ...overlay, crosshair: ring, notes: "typed in the panel" };
    await page.evaluate((record) => window.__standIn.setReply("overlay_get", { reply: record }), fromPanel);

    await page.getByRole("switch", { name: "Crosshair in Roblox" }).click();
    let [written] = await sent(page);
    assert.deepEqual(written, { ...fromPanel, enabled: false });

    await page.evaluate((record) => window.__standIn.setReply("overlay_get", { reply: record }), { ...fromPanel, enabled: false, notes: "later note" });
    await slide(page, "Gap", 6);
    written = (await sent(page, 2))[1];
    assert.deepEqual(written, { ...fromPanel, enabled: false, notes: "later note", crosshair: { ...normalised(classic), gap: 6 } });
    await close();
  });

  test("two quick edits of different fields both reach the stored record", async () => {
    const { page, close } = await openOverlay();
    // The stored record only changes when a write answers, as on the native side.
    const stored = { current: overlay };
    const answerRead = () => page.evaluate((record) => window.__standIn.release("overlay_get", { reply: record }), stored.current);
    await page.evaluate(() => window.__standIn.setReply("overlay_get", { hold: true }));
    await page.evaluate(() => window.__standIn.setReply("overlay_set", { hold: true }));

    await page.getByRole("switch", { name: "Crosshair in Roblox" }).click();
    await waitForCalls(page, "overlay_get", 2);
    // The library pick comes before the first write has even read the stored record.
    await page.locator('[data-library="Tight"]').click();
    await page.waitForTimeout(100);
    assert.equal(await answerRead(), 1, "one read at a time: the second write waits for the first");

    for (let write = 1; write <= 2; write += 1) {
      const [call] = (await waitForCalls(page, "overlay_set", write)).slice(-1);
      stored.current = call.args.overlay;
      await page.evaluate((record) => window.__standIn.release("overlay_set", { reply: record }), stored.current);
      if (write === 1) {
        await waitForCalls(page, "overlay_get", 3);
        await answerRead();
      }
    }
    assert.equal(stored.current.enabled, false, "the switch is not lost");
    assert.deepEqual(stored.current.crosshair, { shape: "cross", size: 5, thickness: 2, gap: 2, color: "#22d3ee", outline: 1, dot: true, dotSize: 2, opacity: 100 });
    await page.waitForTimeout(200);
    assert.equal((await callsOf(page, "overlay_set")).length, 2);
    await close();
  });

  test("library crosshairs are written at once with their nine keys, dropping a picture", async () => {
    const { page, close } = await openOverlay({ overlay_get: { reply: { ...overlay, crosshair: { ...classic, image: picture, imageSize: 90 } } } });
    assert.equal(await page.getByRole("textbox", { name: "Share code" }).inputValue(), "");
    assert.equal(await page.getByRole("textbox", { name: "Share code" }).getAttribute("placeholder"), "Not available for images");
    assert.equal(await page.locator('[data-library][aria-pressed="true"]').count(), 0);
    await page.locator('[data-library="Tight"]').click();
    const [written] = await sent(page);
    assert.deepEqual(written.crosshair, { shape: "cross", size: 5, thickness: 2, gap: 2, color: "#22d3ee", outline: 1, dot: true, dotSize: 2, opacity: 100 });
    assert.equal(await page.locator('[data-library="Tight"]').getAttribute("aria-pressed"), "true");
    assert.equal(await page.getByRole("slider", { name: "Length" }).count(), 1);
    await close();
  });

  test("an upper-case colour keeps its swatch check but frames no library tile", async () => {
    const { page, close } = await openOverlay({ overlay_get: { reply: { ...overlay, crosshair: { ...classic, color: "#00FF88" } } } });
    assert.equal(await page.locator('[data-swatch="#00ff88"]').getAttribute("aria-pressed"), "true");
    assert.equal(await page.locator('[data-library="Classic"]').getAttribute("aria-pressed"), "false");
    await close();
  });

  test("shapes show only their own controls", async () => {
    const { page, close } = await openOverlay();
    const visible = () => page.locator("[data-slider]").evaluateAll((rows) => rows.map((row) => row.dataset.slider));
    const cases = [
      ["dot", ["Outline", "Opacity", "Dot size"], false],
      ["circle", ["Radius", "Thickness", "Outline", "Opacity"], true],
      ["tee", ["Length", "Thickness", "Gap", "Outline", "Opacity"], true],
    ];
    for (const [shape, sliders, centreDot] of cases) {
      await page.locator(`[data-shape-button="${shape}"]`).click();
      assert.deepEqual(await visible(), sliders, shape);
      assert.equal(await page.getByRole("switch", { name: "Centre dot" }).count(), centreDot ? 1 : 0, shape);
    }
    await close();
  });

  test("profiles: save replaces by exact name and moves to the end, blanks do nothing, delete and choose", async () => {
    const { page, close } = await openOverlay();
    const name = page.getByPlaceholder("Name this crosshair");
    await name.fill("   ");
    await page.getByRole("button", { name: "Save" }).click();
    await page.waitForTimeout(200);
    assert.deepEqual(await callsOf(page, "overlay_set"), []);

    await name.fill("  Classic ");
    await page.getByRole("button", { name: "Save" }).click();
    let [written] = await sent(page);
    assert.deepEqual(written.saved, [overlay.saved[1], { name: "Classic", crosshair: normalised(classic) }]);
    assert.equal(await name.inputValue(), "");
    await expectToast(page, 'Saved as "Classic". You can switch to it from the in-game panel.');

    await page.locator('[data-profile="Ring"]').getByRole("button", { name: "Delete" }).click();
    written = (await sent(page, 2))[1];
    assert.deepEqual(written.saved, [{ name: "Classic", crosshair: normalised(classic) }]);

    await page.locator('[data-profile="Classic"]').getByRole("button", { name: "Classic" }).click();
    written = (await sent(page, 3))[2];
    assert.deepEqual(written.crosshair, normalised(classic));
    await close();
  });

  test("share codes: a bad code changes nothing, a good one loads", async () => {
    const { page, close } = await openOverlay();
    const box = page.getByRole("textbox", { name: "Paste a code" });
    await box.fill("VASK-nonsense");
    await page.getByRole("button", { name: "Load" }).click();
    assert.equal(await expectToast(page, "That isn't a valid Vask crosshair code."), true);
    assert.equal(await box.inputValue(), "VASK-nonsense");
    assert.deepEqual(await callsOf(page, "overlay_set"), []);

    await page.locator('[data-library="Tight"]').click();
    await sent(page);
    const code = await page.getByRole("textbox", { name: "Share code" }).inputValue();
    await page.locator('[data-library="Classic"]').click();
    await sent(page, 2);
    await box.fill(` ${code.toLowerCase().slice(0, 5)}${code.slice(5)} `);
    await page.getByRole("button", { name: "Load" }).click();
    const written = (await sent(page, 3))[2];
    assert.deepEqual(written.crosshair, tight);
    assert.equal(await box.inputValue(), "");
    await expectToast(page, "Crosshair loaded from code.");
    await close();
  });

  test("copy puts the code on the clipboard and says so for a moment", async () => {
    const { page, close } = await openOverlay();
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: shared.server.origin });
    await pausePageClock(page);
    await page.getByRole("button", { name: "Copy" }).click();
    await page.getByRole("button", { name: "Copied" }).waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "VASK-WzEsMCw4LDIsNCwiMDBmZjg4IiwxLDAsMiwxMDBd");
    await page.clock.runFor(1400);
    assert.equal(await page.getByRole("button", { name: "Copied" }).count(), 1);
    await page.clock.runFor(200);
    await page.getByRole("button", { name: "Copy" }).waitFor();
    await close();
  });

  test("a picture comes through the image command and goes again with Remove", async () => {
    const { page, close } = await openOverlay({ "plugin:dialog|open": { reply: "C:\\pics\\aim.png" } });
    await page.getByRole("button", { name: "Use an image instead" }).click();
    const dialog = (await waitForCalls(page, "plugin:dialog|open"))[0].args;
    assert.deepEqual(dialog, {
      options: { title: "Choose a crosshair image", multiple: false, filters: [{ name: "Images", extensions: ["png", "jpg", "jpeg", "webp"] }] },
    });
    assert.deepEqual((await waitForCalls(page, "overlay_image"))[0].args, { path: "C:\\pics\\aim.png" });
    let [written] = await sent(page);
    assert.deepEqual(written.crosshair, { ...normalised(classic), image: picture, imageSize: 48 });
    await page.getByText("Using your image.").waitFor();
    await page.getByRole("button", { name: "Copy" }).click();

    await page.getByRole("button", { name: "Remove" }).click();
    written = (await sent(page, 2))[1];
    assert.deepEqual(written.crosshair, normalised(classic));

    await page.evaluate(() => window.__standIn.setReply("overlay_image", { fail: "Couldn't read image: unsupported format" }));
    await page.getByRole("button", { name: "Use an image instead" }).click();
    assert.equal(await expectToast(page, "Couldn't read image: unsupported format"), true);
    await page.waitForTimeout(150);
    assert.equal((await callsOf(page, "overlay_set")).length, 2);
    await close();
  });

  test("hotkey capture", async () => {
    const { page, close } = await openOverlay();
    const button = page.locator("[data-hotkey]");
    const cases = [
      [["Control+KeyB"], "Ctrl+B"],
      [["Shift+Alt+Digit1"], "Alt+Shift+1"],
      [["Control+F8"], "Ctrl+F8"],
      [["KeyB", "Shift", "Control+Shift+ArrowUp"], "Ctrl+Shift+ArrowUp"],
    ];
    for (const [index, [presses, expected]] of cases.entries()) {
      await button.click();
      await button.getByText("Press keys… (Esc cancels)").waitFor();
      for (const press of presses) await page.keyboard.press(press);
      const written = (await sent(page, index + 1))[index];
      assert.equal(written.hotkey, expected);
    }

    await button.click();
    await page.keyboard.press("KeyB");
    assert.equal(await expectToast(page, "Use at least one of Ctrl, Alt or Shift with the key."), true);
    await page.keyboard.press("Escape");
    await button.getByText("Ctrl+Shift+ArrowUp").waitFor();
    assert.equal((await callsOf(page, "overlay_set")).length, cases.length);
    await close();
  });

  test("a refused write shows its message and reloads the stored record", async () => {
    const refusal = 'Windows refused "Ctrl+F8" as a hotkey: already registered';
    const { page, close } = await openOverlay({ overlay_set: { fail: refusal } });
    await page.locator("[data-hotkey]").click();
    await page.keyboard.press("Control+F8");
    assert.equal(await expectToast(page, refusal), true);
    await waitForCalls(page, "overlay_get", 3);
    await page.locator("[data-hotkey]").getByText("Ctrl+Shift+B").waitFor();
    await close();
  });

  test("test on screen", async () => {
    const { page, close } = await openOverlay({ overlay_test: { hold: true } });
    await page.getByRole("button", { name: "Test on screen" }).click();
    await waitForCalls(page, "overlay_test");
    await expectToast(page, "Crosshair shown in the middle of your screen for 6 seconds.");
    await close();
  });
});
