import assert from "node:assert/strict";
import path from "node:path";
import { describe, test } from "node:test";
import { mainReplies, status } from "./fixtures.mjs";
import { perf, perfReplies, snapshot } from "./fixtures-perf.mjs";
import { ARTIFACTS, callsOf, openPage, useServerAndBrowser } from "./harness.mjs";
import { expectToast, unnamedFields, waitForCalls } from "./wait.mjs";

const shared = useServerAndBrowser();

// With `clock`, the page loads under a paused fake clock, moved on a little until the page shows.
async function openPerf(overrides = {}, { clock = false } = {}) {
  const opened = await openPage(shared.browser.browser, shared.server.origin, "/index.html", {
    replies: perfReplies(mainReplies, overrides),
    reducedMotion: "reduce",
    pausedClock: clock,
  });
  const heading = opened.page.getByRole("heading", { name: "Performance" });
  for (let step = 0; clock && step < 100 && !(await heading.isVisible()); step += 1) {
    await opened.page.clock.runFor(50);
    await opened.page.waitForTimeout(20);
  }
  await heading.waitFor();
  // The page fades in.
  if (clock) await opened.page.clock.runFor(500);
  return opened;
}

const running = { status: { reply: status.running } };
const flagRow = (page, name) => page.locator(`[data-flag="${name}"]`);

async function leaveBox(page, name, typed) {
  const box = flagRow(page, name).getByRole("textbox");
  await box.click();
  if (typed !== undefined) await box.fill(typed);
  await box.press("Enter");
}

describe("performance page", () => {
  test("screenshot with realistic data: every panel and section shows the snapshot's values", async () => {
    const { page, problems, close } = await openPerf();
    await page.getByText("Frankfurt, DE").waitFor();
    await page.screenshot({ path: path.join(ARTIFACTS, "performance.png") });
    await page.locator("main").evaluate((main) => main.scrollTo(0, main.scrollHeight));
    await page.screenshot({ path: path.join(ARTIFACTS, "performance-flags.png") });

    const text = (selector) => page.locator(selector).innerText();
    assert.match(await text('[data-panel="server"]'), /Current server\s+Frankfurt, DE\s+42 ms to its datacenter/i);
    assert.match(await text('[data-panel="renderer"]'), /vulkan\s+rendering at 1920x1080 · cap 144 fps/i);
    assert.equal(await page.locator('[data-panel="potato"]').getByRole("switch").getAttribute("aria-checked"), "false");
    const pressed = (selector) => page.locator(`${selector} [aria-pressed="true"]`).allInnerTexts();
    assert.deepEqual(await page.locator('[data-cap][aria-pressed="true"]').allInnerTexts(), ["144"]);
    assert.deepEqual(await pressed('[data-row="Rendering API"]'), ["Vulkan"]);
    assert.deepEqual(await pressed('[data-row="Colour preset while playing"]'), ["Vivid"]);
    assert.deepEqual(await pressed('[data-row="Process priority"]'), ["High"]);
    assert.equal(await page.getByRole("combobox", { name: "Lower screen resolution" }).inputValue(), "1600x900");
    assert.equal(await page.locator('[data-row="Best performance power mode"]').getByRole("switch").getAttribute("aria-checked"), "true");
    assert.deepEqual(await page.locator("[data-chosen-app]").allInnerTexts(), ["Discord.exe"]);
    assert.match(await text('[data-section="Fast flags"]'), /18 flags on Roblox's allowlist/);
    assert.equal(await page.locator("[data-flag]").count(), 18);
    assert.equal(await text("[data-ignored]"), "Not on the allowlist, so Roblox ignores it: FLogNetwork");
    assert.equal(await page.locator("[data-left]").count(), 0);
    assert.deepEqual(await unnamedFields(page), []);
    assert.deepEqual(problems, []);
    await close();
  });

  test("flag table edits send the whole map with only that flag changed", async () => {
    const { page, close } = await openPerf();
    const cases = [
      { name: "FIntFRMMinGrassDistance", typed: "5000", expect: "2000" },
      { name: "FIntFRMMinGrassDistance", typed: "", expect: undefined },
      { name: "DFIntDebugFRMQualityLevelOverride", typed: "0", expect: "1" },
      { name: "FFlagDebugGraphicsPreferVulkan", toggle: true, expect: undefined },
      { name: "FFlagDebugSkyGray", toggle: true, expect: "true" },
      { name: "DFFlagDebugPauseVoxelizer", toggle: true, expect: "true" },
    ];
    for (const [index, edit] of cases.entries()) {
      if (edit.toggle) await flagRow(page, edit.name).getByRole("switch").click();
      else await leaveBox(page, edit.name, edit.typed);
      const calls = await waitForCalls(page, "perf_set_flags", index + 1);
      const expected = { ...perf.flags };
      if (edit.expect === undefined) delete expected[edit.name];
      else expected[edit.name] = edit.expect;
      assert.deepEqual(calls[index].args, { flags: expected }, edit.name);
    }
    assert.equal(await expectToast(page, "Flag saved."), false);
    await close();
  });

  test("leaving a number box without a real change sends nothing", async () => {
    const { page, close } = await openPerf();
    await leaveBox(page, "FIntFRMMinGrassDistance");
    await leaveBox(page, "FIntFRMMinGrassDistance", "007");
    await leaveBox(page, "FIntFRMMaxGrassDistance");
    await leaveBox(page, "FIntGrassMovementReducedMotionFactor", "");
    await page.waitForTimeout(200);
    assert.deepEqual(await callsOf(page, "perf_set_flags"), []);
    assert.equal(await flagRow(page, "FIntFRMMinGrassDistance").getByRole("textbox").inputValue(), "7");
    assert.equal(await flagRow(page, "FIntFRMMaxGrassDistance").getByRole("textbox").inputValue(), "abc");
    await close();
  });

  test("flags left in Roblox's file are named with why, where the file is and that they are the player's to remove", async () => {
    const flagsLeft = [
      { name: "Bad Name!", reason: 'its name isn\'t 1 to 119 letters, digits or "_"' },
      { name: "FStringLong", reason: "its value is 300 bytes long, more than 199" },
    ];
    const { page, close } = await openPerf({ perf_get: { reply: { ...snapshot, flagsLeft } } });
    const left = page.locator("[data-left]");
    assert.match(await left.innerText(), /^Left in Roblox's flag file, not kept by Vask:/);
    assert.deepEqual(await left.locator("li").allInnerTexts(), [
      'Bad Name!: its name isn\'t 1 to 119 letters, digits or "_".',
      "FStringLong: its value is 300 bytes long, more than 199.",
    ]);
    assert.match(
      await left.innerText(),
      /Vask leaves these lines to you: clearing flags and Restore stock don't remove them\. To take them out, edit Roblox's flag file:/,
    );
    assert.equal(await left.locator("[data-left-file]").innerText(), snapshot.flagsFile);
    await left.scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(ARTIFACTS, "performance-flags-left.png") });
    await close();
  });

  test("lines of Roblox's flag file that Vask's next write replaces are listed with how to keep them", async () => {
    const flagsForeign = [
      { name: "DFIntTaskSchedulerTargetFps", value: "240", stored: null },
      { name: "FFlagDebugGraphicsPreferVulkan", value: "true", stored: null },
      { name: "FIntFRMMinGrassDistance", value: "50", stored: "7" },
    ];
    const { page, problems, close } = await openPerf({ perf_get: { reply: { ...snapshot, flagsForeign } } });
    const foreign = page.locator("[data-foreign]");
    assert.match(await foreign.innerText(), /^Roblox's flag file holds flags that Vask doesn't have:/);
    assert.deepEqual(await foreign.locator("li").allInnerTexts(), [
      "DFIntTaskSchedulerTargetFps = 240",
      "FFlagDebugGraphicsPreferVulkan = true",
      "FIntFRMMinGrassDistance = 50 (Vask has 7)",
    ]);
    assert.match(
      await foreign.innerText(),
      /The next start of Roblox through Vask, or the next change of flags on this page, replaces these lines with Vask's flags\. To keep them, add them to the flags here: JSON takes any flag\.$/,
    );
    // Nothing of it overflows the section.
    const overflow = await foreign.evaluate((node) => [...node.querySelectorAll("*")].some((child) => child.scrollWidth > node.clientWidth + 1));
    assert.equal(overflow, false);
    await foreign.scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(ARTIFACTS, "perf-foreign-flags.png") });
    assert.deepEqual(problems, []);
    await close();

    // Without such lines the page says nothing of them.
    const plain = await openPerf();
    assert.equal(await plain.page.locator("[data-foreign]").count(), 0);
    await plain.close();
  });

  test("Choose says when there is nothing to choose and offers a program started while it is open", async () => {
    const nothing = { ...snapshot, apps: [], perf: { ...perf, closeApps: [] } };
    const { page, close } = await openPerf({ perf_get: { reply: nothing } }, { clock: true });
    const asked = async () => (await callsOf(page, "perf_get")).length;
    const atOpening = await asked();
    await page.getByRole("button", { name: "Choose" }).click();
    await page
      .locator("[data-no-apps]")
      .getByText("Nothing to choose: no app with a window is running. Start the one you want closed and it shows up here.")
      .waitFor();
    await page.locator("[data-chips]").scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(ARTIFACTS, "perf-choose-empty.png") });
    assert.equal(await asked(), atOpening + 1, "the offer is asked for as the list opens");

    // A program starts while the list is open: it is offered at the next look, a few seconds on.
    await page.evaluate((reply) => window.__standIn.setReply("perf_get", { reply }), { ...nothing, apps: ["Discord.exe", "Spotify.exe"] });
    await page.clock.runFor(2900);
    assert.equal(await page.locator("[data-offered-app]").count(), 0);
    await page.clock.runFor(200);
    await page.locator('[data-offered-app="Spotify.exe"]').waitFor();
    assert.deepEqual(await page.locator("[data-offered-app]").allInnerTexts(), ["Discord.exe", "Spotify.exe"]);
    assert.equal(await page.locator("[data-no-apps]").count(), 0);
    assert.equal(await asked(), atOpening + 2);
    await page.screenshot({ path: path.join(ARTIFACTS, "perf-choose-filled.png") });

    // Everything running is chosen: the list says so rather than standing empty.
    await page.evaluate((reply) => window.__standIn.setReply("perf_get", { reply }), {
      ...nothing,
      apps: ["Discord.exe"],
      perf: { ...perf, closeApps: ["Discord.exe"] },
    });
    await page.clock.runFor(3000);
    await page.locator("[data-no-apps]").getByText("Every running app is chosen. Start another one and it shows up here.").waitFor();

    // Closed, the list asks nothing more.
    await page.getByRole("button", { name: "1 chosen" }).click();
    const atClosing = await asked();
    await page.clock.runFor(15_000);
    assert.equal(await asked(), atClosing);
    await close();
  });

  test("flag rows show what is stored, flags outside the table and the search", async () => {
    const { page, close } = await openPerf();
    const voxel = flagRow(page, "DFFlagDebugPauseVoxelizer");
    assert.equal(await voxel.getByRole("switch").getAttribute("aria-checked"), "false");
    assert.equal(await voxel.getByTitle("Set by Vask").count(), 1);
    assert.equal(await flagRow(page, "FFlagDebugSkyGray").getByTitle("Set by Vask").count(), 0);
    assert.equal(
      await page.locator("[data-ignored]").textContent(),
      "Not on the allowlist, so Roblox ignores it: FLogNetwork",
    );
    await page.getByPlaceholder("Search flags…").fill("UNION");
    assert.equal(await page.locator("[data-flag]").count(), 4);
    await page.getByPlaceholder("Search flags…").fill("nothing like it");
    await page.getByText("No allowed flag matches that.").waitFor();
    await close();
  });

  test("JSON editor refuses what is not an object and sends values as text", async () => {
    const { page, close } = await openPerf();
    await page.getByRole("button", { name: "JSON" }).click();
    const editor = page.getByRole("textbox", { name: "Flags as JSON" });
    assert.deepEqual(JSON.parse(await editor.inputValue()), perf.flags);
    for (const text of ["[1, 2]", "null", "{not json"]) {
      await editor.fill(text);
      await page.getByRole("button", { name: "Save flags" }).click();
      assert.equal(await expectToast(page, "That isn't a valid JSON object."), true);
    }
    assert.deepEqual(await callsOf(page, "perf_set_flags"), []);
    await editor.fill('{"FIntDebugForceMSAASamples": 1, "FFlagDebugSkyGray": true, "FLogNetwork": 8.5, "X": null}');
    await page.getByRole("button", { name: "Save flags" }).click();
    const [call] = await waitForCalls(page, "perf_set_flags");
    assert.deepEqual(call.args.flags, { FIntDebugForceMSAASamples: "1", FFlagDebugSkyGray: "true", FLogNetwork: "8.5", X: "null" });
    await page.getByPlaceholder("Search flags…").waitFor();
    await close();
  });

  test("colour presets, preview, HDR and renderer", async () => {
    const { page, close } = await openPerf(running);
    const colourRow = page.locator('[data-row="Colour preset while playing"]');
    await page.getByRole("button", { name: "Preview for 3 seconds" }).click();
    assert.deepEqual((await waitForCalls(page, "perf_colour_preview"))[0].args, { name: "vivid" });
    assert.equal(await expectToast(page, "Preview finished, colours restored."), false);

    await colourRow.getByRole("button", { name: "Off" }).click();
    assert.deepEqual((await waitForCalls(page, "perf_colour"))[0].args, { name: "" });
    await expectToast(page, "Colour preset off.");
    await colourRow.getByRole("button", { name: "Cinematic" }).click();
    assert.deepEqual((await waitForCalls(page, "perf_colour", 2))[1].args, { name: "cinematic" });
    await expectToast(page, "Colour preset: cinematic.");

    await page.locator('[data-row="HDR"]').getByRole("switch").click();
    assert.deepEqual((await waitForCalls(page, "perf_hdr"))[0].args, { on: true });
    await expectToast(page, "HDR on.");

    const renderer = page.locator('[data-row="Rendering API"]');
    assert.equal(await renderer.getByRole("button", { name: "Vulkan" }).getAttribute("aria-pressed"), "true");
    await renderer.getByRole("button", { name: "D3D11" }).click();
    assert.deepEqual((await waitForCalls(page, "perf_renderer"))[0].args, { api: "d3d11" });
    await expectToast(page, "Rendering API: d3d11. Restart Roblox to see it.");
    await close();
  });

  test("colour presets and HDR are out of reach without support", async () => {
    const { page, close } = await openPerf({ perf_get: { reply: { ...snapshot, colourSupported: false, hdrSupported: false } } });
    await page.getByText("Your graphics driver doesn't expose a saturation setting Vask can use.").waitFor();
    // The page runs as on Linux, where Vask has no HDR path at all, and says so.
    const hdr = page.locator('[data-row="HDR"]');
    await hdr.getByText("Vask can't switch HDR on Linux. Use your desktop's display settings.").waitFor();
    assert.equal(await hdr.getByRole("switch").isDisabled(), true);
    assert.equal(await page.getByRole("button", { name: "Preview for 3 seconds" }).count(), 0);
    const colours = page.locator('[data-row="Colour preset while playing"]');
    await colours.getByRole("button", { name: "Flat" }).click({ force: true });
    // Nor by keyboard: its buttons take no focus, so Enter and Space reach none of them.
    await colours.getByRole("button", { name: "Vivid" }).focus();
    await page.keyboard.press("Enter");
    await page.keyboard.press("Space");
    await page.waitForTimeout(150);
    assert.deepEqual(await callsOf(page, "perf_colour"), []);
    for (const button of await colours.getByRole("button").all()) assert.equal(await button.isDisabled(), true);
    await close();
  });

  test("without a power service the boost is out of reach, and a stored one can still go off", async () => {
    const unsupported = { ...snapshot, powerSupported: false, perf: { ...perf, powerBoost: false } };
    const { page, close } = await openPerf({ perf_get: { reply: unsupported } });
    const row = page.locator('[data-row="Best performance power mode"]');
    await row.getByText("Needs power-profiles-daemon, which isn't running on this computer.").waitFor();
    assert.equal(await row.getByRole("switch").isDisabled(), true);
    await row.getByRole("switch").click({ force: true });
    await page.waitForTimeout(150);
    assert.deepEqual(await callsOf(page, "perf_session"), []);
    // No text of the page names Windows on this system.
    assert.doesNotMatch(await page.locator("main").innerText(), /windows/i);
    await page.screenshot({ path: path.join(ARTIFACTS, "performance-no-power-service.png") });

    await page.evaluate((reply) => window.__standIn.setReply("perf_get", { reply }), {
      ...unsupported,
      perf: { ...perf, powerBoost: true },
    });
    await page.locator('[data-row="Process priority"]').getByRole("button", { name: "Above" }).click();
    await waitForCalls(page, "perf_session");
    assert.equal(await row.getByRole("switch").getAttribute("aria-checked"), "true");
    assert.equal(await row.getByRole("switch").isDisabled(), false);
    await row.getByRole("switch").click();
    assert.equal((await waitForCalls(page, "perf_session", 2))[1].args.powerBoost, false);
    await close();
  });

  test("session options always carry all four, the changed one new", async () => {
    const { page, close } = await openPerf(running);
    const stored = { priority: "high", powerBoost: true, closeApps: ["Discord.exe"], resolution: [1600, 900] };
    const select = page.getByRole("combobox", { name: "Lower screen resolution" });
    const offered = await select.locator("option").evaluateAll((options) => options.map((option) => [option.value, option.textContent]));
    assert.deepEqual(offered, [
      ["", "Keep as is"],
      ["1920x900", "1920 × 900"],
      ["1680x1050", "1680 × 1050"],
      ["1600x900", "1600 × 900"],
      ["1280x720", "1280 × 720"],
    ]);
    assert.equal(await select.inputValue(), "1600x900");

    const steps = [
      ["Priority saved.", () => page.locator('[data-row="Process priority"]').getByRole("button", { name: "Normal" }).click(), { priority: "" }],
      ["Power boost off.", () => page.locator('[data-row="Best performance power mode"]').getByRole("switch").click(), { powerBoost: false }],
      ["Resolution saved.", () => select.selectOption(""), { resolution: null }],
      ["Resolution saved.", () => select.selectOption("1280x720"), { resolution: [1280, 720] }],
      ["Discord.exe removed.", () => page.locator('[data-chosen-app="Discord.exe"]').click(), { closeApps: [] }],
    ];
    for (const [index, [toastText, act, change]] of steps.entries()) {
      await act();
      const calls = await waitForCalls(page, "perf_session", index + 1);
      assert.deepEqual(calls[index].args, { ...stored, ...change }, toastText);
      assert.equal(await expectToast(page, toastText), false);
    }
    await page.getByRole("button", { name: "1 chosen" }).click();
    assert.equal(await page.locator("[data-offered-app]").count(), 2);
    await page.locator('[data-offered-app="Spotify.exe"]').click();
    const calls = await waitForCalls(page, "perf_session", steps.length + 1);
    assert.deepEqual(calls.at(-1).args, { ...stored, closeApps: ["Discord.exe", "Spotify.exe"] });
    await expectToast(page, "Spotify.exe will be closed when Roblox starts.");
    await close();
  });

  test("frame rate: cap buttons, a refused custom cap, undo", async () => {
    const { page, close } = await openPerf({ ...running, perf_fps: { fail: "Pick a cap between 15 and 1000." } });
    assert.equal(await page.locator('[data-cap="144"]').getAttribute("aria-pressed"), "true");
    const custom = page.getByRole("textbox", { name: "Custom" });
    await custom.fill("0");
    await custom.press("Enter");
    assert.deepEqual((await waitForCalls(page, "perf_fps"))[0].args, { cap: 0 });
    assert.equal(await expectToast(page, "Pick a cap between 15 and 1000."), true);
    assert.equal(await custom.inputValue(), "");

    await page.evaluate(() => window.__standIn.setReply("perf_fps", { reply: null }));
    await page.locator('[data-cap="60"]').click();
    assert.deepEqual((await waitForCalls(page, "perf_fps", 2))[1].args, { cap: 60 });
    assert.equal(await expectToast(page, "Frame rate cap set to 60. Restart Roblox to see it."), false);
    await page.getByRole("button", { name: "Undo" }).click();
    assert.deepEqual((await waitForCalls(page, "perf_fps", 3))[2].args, { cap: null });
    await expectToast(page, "Frame rate cap restored. Restart Roblox to see it.");
    assert.ok((await callsOf(page, "perf_get")).length >= 4, "reloads after every action");
    await close();
  });

  test("a cap no button matches highlights none", async () => {
    const { page, close } = await openPerf({ perf_get: { reply: { ...snapshot, fps: 75 } } });
    await page.getByText("cap 75 fps").waitFor();
    assert.equal(await page.locator('[data-cap][aria-pressed="true"]').count(), 0);
    await close();
  });

  test("a client without a cap says no cap; a display without a rate shows its mode without one", async () => {
    const { page, close } = await openPerf({ perf_get: { reply: { ...snapshot, fps: null, currentMode: [1366, 768, 0] } } });
    const renderer = page.locator('[data-panel="renderer"]');
    await renderer.getByText("no cap").waitFor();
    assert.match(await renderer.innerText(), /rendering at 1920x1080 · no cap$/);
    await page.getByText("Now 1366 × 768.", { exact: true }).waitFor();
    assert.equal(await page.getByText(/\b0 Hz/).count(), 0);
    assert.equal(await page.locator('[data-cap][aria-pressed="true"]').count(), 0);
    await close();
  });

  test("presets, potato mode, import and export", async () => {
    const { page, close } = await openPerf({
      "plugin:dialog|open": { reply: "C:\\flags\\mine.json" },
      "plugin:dialog|save": { reply: null },
    });
    await page.getByRole("button", { name: "Max quality" }).click();
    assert.deepEqual((await waitForCalls(page, "perf_preset"))[0].args, { name: "max" });
    await expectToast(page, "Max quality preset applied.");
    await page.getByRole("button", { name: "Clear" }).click();
    assert.deepEqual((await waitForCalls(page, "perf_preset", 2))[1].args, { name: "none" });

    await page.locator('[data-panel="potato"]').getByRole("switch").click();
    assert.deepEqual((await waitForCalls(page, "perf_potato"))[0].args, { on: true });
    await expectToast(page, "Potato mode on.");

    await page.getByRole("button", { name: "Import" }).click();
    assert.deepEqual((await waitForCalls(page, "plugin:dialog|open"))[0].args, {
      options: { title: "Import flags", multiple: false, filters: [{ name: "JSON", extensions: ["json"] }] },
    });
    assert.deepEqual((await waitForCalls(page, "perf_import"))[0].args, { path: "C:\\flags\\mine.json" });
    await expectToast(page, "Flags imported.");

    await page.getByRole("button", { name: "Export" }).click();
    assert.deepEqual((await waitForCalls(page, "plugin:dialog|save"))[0].args, {
      options: { title: "Export flags", defaultPath: "vask-flags.json", filters: [{ name: "JSON", extensions: ["json"] }] },
    });
    await page.waitForTimeout(150);
    assert.deepEqual(await callsOf(page, "perf_export"), [], "a cancelled dialog sends nothing");
    await close();
  });

  test("server panel: address without a city, no ping, failures, polling", async () => {
    const cases = [
      [{ reply: { ip: "10.1.2.3", city: "", region: "", country: "", ping: null, pingTarget: "server", playing: false } }, ["Last server", "10.1.2.3", "No ping reply from that network"]],
      [{ reply: { ip: "10.1.2.3", city: "Ashburn", region: "", country: "US", ping: 18, pingTarget: "server", playing: true } }, ["Current server", "Ashburn, US", "18 ms to the server"]],
      [{ fail: "boom" }, ["Last server", "No server in the logs yet."]],
    ];
    for (const [reply, texts] of cases) {
      const { page, close } = await openPerf({ net_info: reply });
      for (const text of texts) await page.locator('[data-panel="server"]').getByText(text).waitFor();
      await close();
    }
    const { page, close } = await openPerf();
    await waitForCalls(page, "net_info", 2, 9000);
    await close();
  });
});
