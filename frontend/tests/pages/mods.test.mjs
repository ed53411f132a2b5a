import assert from "node:assert/strict";
import path from "node:path";
import { describe, test } from "node:test";
import { mainReplies, status } from "./fixtures.mjs";
import { cleanReport, cursorPresets, failedReport, modsReplies, overview, skyPresets } from "./fixtures-mods.mjs";
import { ARTIFACTS, callsOf, openPage, pausePageClock, useServerAndBrowser } from "./harness.mjs";
import { eventually, expectToast, unnamedFields, waitForCalls } from "./wait.mjs";

const shared = useServerAndBrowser();

async function openMods(overrides = {}) {
  const opened = await openPage(shared.browser.browser, shared.server.origin, "/index.html", {
    replies: modsReplies(mainReplies, overrides),
    reducedMotion: "reduce",
  });
  await opened.page.getByRole("heading", { name: "Mods", exact: true }).waitFor();
  await opened.page.locator("[data-mod]").first().waitFor();
  return opened;
}

const running = { status: { reply: status.running } };
const row = (page, id) => page.locator(`[data-mod="${id}"]`);
const listedIds = (page) => page.locator("[data-mod]").evaluateAll((rows) => rows.map((entry) => entry.dataset.mod));

describe("mods page", () => {
  test("screenshot with realistic data: presets, the cards and the installed list as the replies give them", async () => {
    const { page, problems, close } = await openMods();
    await page.waitForTimeout(1000); // the sky tiles fade in one after another
    await page.screenshot({ path: path.join(ARTIFACTS, "mods.png") });
    await page.locator("main").evaluate((main) => main.scrollTo(0, main.scrollHeight));
    await page.screenshot({ path: path.join(ARTIFACTS, "mods-installed.png") });

    const ids = (selector, key) => page.locator(selector).evaluateAll((nodes, name) => nodes.map((node) => node.dataset[name]), key);
    assert.deepEqual(await ids("[data-sky]", "sky"), skyPresets.map((preset) => preset.id));
    assert.deepEqual(await ids('[data-sky][aria-pressed="true"]', "sky"), ["sunset"], "the enabled sky is the one in use");
    assert.deepEqual(await ids("[data-cursor]", "cursor"), cursorPresets.map((preset) => preset.id));
    assert.deepEqual(await ids('[data-cursor][aria-pressed="true"]', "cursor"), ["ring"]);
    const activeName = (card) => page.locator(`[data-card="${card}"] [data-active-name]`).textContent();
    assert.equal(await activeName("Mouse cursor"), "Ring cursor");
    assert.equal(await activeName("Death sound"), "Roblox default");
    assert.equal(await activeName("Texture packs"), "Flatten textures or import a pack", "a switched-off smooth mod is not active");
    assert.deepEqual(await listedIds(page), overview.mods.map((mod) => mod.id));
    assert.equal(await page.locator("[data-mod-count]").textContent(), "7");
    assert.ok((await page.getByText("File replacements only.").textContent()).endsWith(" 9 files replaced right now."));
    assert.equal(await row(page, "m-sunset").getByRole("switch").getAttribute("aria-checked"), "true");
    assert.equal(await row(page, "m-oof").getByRole("switch").getAttribute("aria-checked"), "false");
    assert.equal(await page.locator("[data-skeleton]").count(), 0, "no placeholder is left once everything has answered");
    assert.deepEqual(await unnamedFields(page), []);
    assert.deepEqual(problems, []);
    await close();
  });

  test("restore stock: one click arms and disarms by itself, two clicks restore once", async () => {
    const { page, close } = await openMods();
    await pausePageClock(page);
    await page.getByRole("button", { name: "Restore stock Roblox" }).click();
    await page.getByRole("button", { name: "Click again to confirm" }).waitFor();
    await page.clock.runFor(3900);
    assert.equal(await page.getByRole("button", { name: "Click again to confirm" }).count(), 1, "still armed before 4 s");
    await page.clock.runFor(200);
    await page.getByRole("button", { name: "Restore stock Roblox" }).waitFor();
    assert.deepEqual(await callsOf(page, "mods_restore_stock"), []);

    await page.getByRole("button", { name: "Restore stock Roblox" }).click();
    await page.getByRole("button", { name: "Click again to confirm" }).click();
    await expectToast(page, "Stock Roblox restored, all mods switched off.");
    await page.clock.runFor(4200);
    assert.equal((await callsOf(page, "mods_restore_stock")).length, 1);
    assert.equal(await page.getByRole("button", { name: "Restore stock Roblox" }).count(), 1);
    await close();
  });

  test("restore stock names the lines it leaves in Roblox's flag file, in a plain toast: it did what was asked", async () => {
    const flagsLeft = [
      { name: "Bad Name!", reason: 'its name isn\'t 1 to 119 letters, digits or "_"' },
      { name: "FStringLong", reason: "its value is 300 bytes long, more than 199" },
    ];
    const flagsFile = "/home/player/.wine/drive_c/users/player/AppData/Local/Roblox/Versions/version-3f2b7c1d9e8a4b60/ClientSettings/ClientAppSettings.json";
    const { page, close } = await openMods({ mods_restore_stock: { reply: { ...cleanReport, flagsLeft, flagsFile } } });
    await page.getByRole("button", { name: "Restore stock Roblox" }).click();
    await page.getByRole("button", { name: "Click again to confirm" }).click();
    const bad = await expectToast(
      page,
      "Stock Roblox restored, all mods switched off, but Roblox's flag file still holds Bad Name!, FStringLong, " +
        "which Vask leaves to you. The Performance page shows where to remove them.",
    );
    assert.equal(bad, false);
    await close();
  });

  test("presets switch the existing mod instead of making a second one", async () => {
    const { page, close } = await openMods(running);
    const steps = [
      ['[data-sky="sunset"]', "mod_toggle", { id: "m-sunset", enabled: false }, "Skybox back to default. Restart Roblox to see it."],
      ['[data-sky="midnight"]', "mod_toggle", { id: "m-midnight", enabled: true }, "Midnight skybox applied. Restart Roblox to see it."],
      ['[data-sky="vapor"]', "mod_create", { kind: "skybox-preset", preset: "vapor" }, "Vaporwave skybox applied. Restart Roblox to see it."],
      ['[data-cursor="ring"]', "mod_toggle", { id: "m-ring", enabled: false }, "Cursor back to default. Restart Roblox to see it."],
      ['[data-cursor="tiny"]', "mod_create", { kind: "cursor-preset", preset: "tiny" }, "Tiny cursor applied. Restart Roblox to see it."],
    ];
    for (const [selector, command, args, toast] of steps) {
      const before = (await callsOf(page, command)).length;
      await page.locator(selector).click();
      const calls = await waitForCalls(page, command, before + 1);
      assert.deepEqual(calls.at(-1).args, args, selector);
      assert.equal(await expectToast(page, toast), false);
    }
    await close();
  });

  test("a report with failed files names the count and the first error only", async () => {
    const { page, close } = await openMods({ ...running, mod_delete: { reply: failedReport } });
    const reloads = (await callsOf(page, "mods_overview")).length;
    await row(page, "m-pack").getByRole("button", { name: "Remove mod (can be undone)" }).click();
    assert.deepEqual((await waitForCalls(page, "mod_delete"))[0].args, { id: "m-pack" });
    const bad = await expectToast(page, "Clean UI <b>pack</b> removed, but 3 file(s) failed: content/sky/sky512_ft.tex: access denied");
    assert.equal(bad, true);
    await waitForCalls(page, "mods_overview", reloads + 1);
    await close();
  });

  test("export offers a file-safe default name and does not reload", async () => {
    const names = [
      ["Blood Moon sky", "Blood Moon sky.zip"],
      ["Ünï-1", "n-1.zip"],
      ["!!!", "vask-mod.zip"],
      ["Clean UI <b>pack</b>", "Clean UI bpackb.zip"],
    ];
    const mods = names.map(([name], index) => ({ ...overview.mods[0], id: `x${index}`, name, enabled: false }));
    const { page, close } = await openMods({
      mods_overview: { reply: { ...overview, mods } },
      "plugin:dialog|save": { reply: "D:\\exports\\mod.zip" },
    });
    for (const [index, [name, expected]] of names.entries()) {
      await row(page, `x${index}`).getByRole("button", { name: "Export portable mod ZIP" }).click();
      const calls = await waitForCalls(page, "plugin:dialog|save", index + 1);
      assert.deepEqual(
        calls[index].args,
        { options: { title: "Export mod", defaultPath: expected, filters: [{ name: "ZIP archive", extensions: ["zip"] }] } },
        name,
      );
      assert.deepEqual((await waitForCalls(page, "mod_export", index + 1))[index].args, { id: `x${index}`, path: "D:\\exports\\mod.zip" });
      await expectToast(page, "Mod exported. Import the ZIP from Texture packs on another PC.");
    }
    assert.equal((await callsOf(page, "mods_overview")).length, 1);
    await close();
  });

  test("own sky needs all six faces and closes after a clean apply", async () => {
    const { page, close } = await openMods({ "plugin:dialog|open": { reply: "C:\\sky\\face.png" } });
    await page.getByRole("button", { name: "Use my own images" }).click();
    for (const face of ["ft", "bk", "lf", "rt", "up"]) await page.locator(`[data-face="${face}"]`).click();
    await page.locator('[data-face="up"]').getByText("face.png").waitFor();
    await page.getByRole("button", { name: "Apply skybox" }).click();
    assert.equal(await expectToast(page, "Pick an image for all six sides first."), true);
    assert.deepEqual(await callsOf(page, "mod_create"), []);

    await page.locator('[data-face="dn"]').click();
    await page.locator('[data-face="dn"]').getByText("face.png").waitFor();
    await page.getByRole("button", { name: "Apply skybox" }).click();
    const [call] = await waitForCalls(page, "mod_create");
    const path = "C:\\sky\\face.png";
    const { progressKey, ...sent } = call.args;
    assert.deepEqual(sent, { kind: "skybox-import", name: "", faces: { ft: path, bk: path, lf: path, rt: path, up: path, dn: path } });
    assert.equal(typeof progressKey, "string");
    await expectToast(page, "Custom skybox applied.");
    await page.locator("[data-own-sky]").waitFor({ state: "detached" });
    const dialogs = await callsOf(page, "plugin:dialog|open");
    const images = [{ name: "Images", extensions: ["png", "jpg", "jpeg", "webp"] }];
    assert.deepEqual(dialogs[0].args, { options: { title: "Sky picture: Front", multiple: false, directory: false, filters: images } });
    assert.deepEqual(
      dialogs.map((dialog) => dialog.args.options.title),
      ["Front", "Back", "Left", "Right", "Up", "Down"].map((side) => `Sky picture: ${side}`),
    );
    await close();
  });

  test("without Roblox a mod made or switched on is kept: a plain toast says so and the sky panel closes", async () => {
    const notInstalled = { fail: "Roblox isn't installed." };
    const picture = "/home/player/Pictures/aurora/face.png";
    const { page, close } = await openMods({
      status: { reply: status.missing },
      "plugin:dialog|open": { reply: picture },
      mod_create: notInstalled,
      mod_toggle: notInstalled,
    });
    await pausePageClock(page);
    await page.getByRole("button", { name: "Use my own images" }).click();
    for (const face of ["ft", "bk", "lf", "rt", "up", "dn"]) {
      await page.locator(`[data-face="${face}"]`).click();
      await page.locator(`[data-face="${face}"]`).getByText("face.png").waitFor();
    }
    await page.getByRole("textbox", { name: "Sky name" }).fill("Aurora");
    await page.getByRole("button", { name: "Apply skybox" }).click();
    assert.equal(await expectToast(page, "Mod saved and switched on. It goes into Roblox as soon as Vask finds it."), false);
    await page.clock.runFor(1000);
    await page.locator("[data-own-sky]").waitFor({ state: "detached" });
    await page.screenshot({ path: path.join(ARTIFACTS, "face-no-client-sky.png") });
    // Opened again, the panel starts empty: a second press cannot make a second sky.
    await page.getByRole("button", { name: "Use my own images" }).click();
    await page.clock.runFor(1000);
    assert.equal(await page.locator("[data-own-sky]").getByText("face.png").count(), 0);
    assert.equal(await page.getByRole("textbox", { name: "Sky name" }).inputValue(), "");
    assert.equal((await callsOf(page, "mod_create")).length, 1);

    // A switch-on is kept the same way.
    await row(page, "m-oof").getByRole("switch").click();
    assert.equal(await expectToast(page, "Mod switched on. It goes into Roblox as soon as Vask finds it."), false);

    // A font is made from Roblox's own files: the same words then mean nothing was made.
    await page.evaluate(() => window.__standIn.setReply("plugin:dialog|open", { reply: "/home/player/fonts/Round.ttf" }));
    await page.getByRole("button", { name: "Choose .ttf / .otf" }).click();
    assert.equal(await expectToast(page, "Roblox isn't installed."), true);
    await close();
  });

  test("own sky: the button counts the faces done from its own request's progress", async () => {
    const { page, close } = await openMods({ "plugin:dialog|open": { reply: "C:\\sky\\face.png" }, mod_create: { hold: true } });
    await page.getByRole("button", { name: "Use my own images" }).click();
    for (const face of ["ft", "bk", "lf", "rt", "up", "dn"]) {
      await page.locator(`[data-face="${face}"]`).click();
      await page.locator(`[data-face="${face}"]`).getByText("face.png").waitFor();
    }
    await page.getByRole("button", { name: "Apply skybox" }).click();
    const [call] = await waitForCalls(page, "mod_create");
    const key = call.args.progressKey;
    const button = page.locator("[data-own-sky] button[aria-busy]");
    await eventually(() => button.textContent(), "Applying… 0/6", "before any face is done");
    assert.equal(await page.evaluate(() => window.__standIn.listening("mod-create-progress")), 1);

    const emit = (payload) => page.evaluate((sent) => window.__standIn.emit("mod-create-progress", sent), payload);
    await emit({ progressKey: key, done: 1, total: 6 });
    await eventually(() => button.textContent(), "Applying… 1/6", "one face done");
    await emit({ progressKey: key, done: 3, total: 6 });
    await eventually(() => button.textContent(), "Applying… 3/6", "three faces done");
    // Another request's progress is not this one's.
    await emit({ progressKey: `${key}-other`, done: 5, total: 6 });
    await page.waitForTimeout(100);
    assert.equal(await button.textContent(), "Applying… 3/6");
    await emit({ progressKey: key, done: 6, total: 6 });
    await eventually(() => button.textContent(), "Applying… 6/6", "all faces done, the apply still under way");

    await page.evaluate(() => window.__standIn.release("mod_create", { reply: { applied: 6, restored: 0, errors: [] } }));
    await expectToast(page, "Custom skybox applied.");
    await eventually(() => page.evaluate(() => window.__standIn.listening("mod-create-progress")), 0, "no listener left");
    await close();
  });

  test("own sky: on six large pictures the count moves all through the wait, a step at a time", async () => {
    // When the program told n/6 while it made six 2048 × 2048 PNGs into a sky (ms after the call):
    // a sixth about every 80 ms.
    const told = [71, 137, 214, 292, 389, 475];
    const { page, close } = await openMods({ "plugin:dialog|open": { reply: "C:\\sky\\face.png" }, mod_create: { hold: true, progress: told } });
    await page.getByRole("button", { name: "Use my own images" }).click();
    for (const face of ["ft", "bk", "lf", "rt", "up", "dn"]) {
      await page.locator(`[data-face="${face}"]`).click();
      await page.locator(`[data-face="${face}"]`).getByText("face.png").waitFor();
    }
    await pausePageClock(page);
    await page.getByRole("button", { name: "Apply skybox" }).click();
    await waitForCalls(page, "mod_create");
    const button = page.locator("[data-own-sky] button[aria-busy]");
    await eventually(() => button.textContent(), "Applying… 0/6", "before any work is told");
    const shown = ["Applying… 0/6"];
    let now = 0;
    for (const [index, at] of told.entries()) {
      await page.clock.runFor(at - 20 - now);
      assert.equal(await button.textContent(), `Applying… ${index}/6`, `still ${index}/6 just before the next step`);
      await page.clock.runFor(40);
      now = at + 20;
      await eventually(() => button.textContent(), `Applying… ${index + 1}/6`, `${index + 1}/6 once told`);
      shown.push(await button.textContent());
    }
    const before = shown.slice(0, shown.indexOf("Applying… 6/6"));
    assert.ok(new Set(before).size >= 4, `the count took ${new Set(before).size} values before 6/6`);

    await page.evaluate(() => window.__standIn.release("mod_create", { reply: { applied: 6, restored: 0, errors: [] } }));
    await expectToast(page, "Custom skybox applied.");
    await close();
  });

  test("own files go through their dialogs; a cancelled dialog sends nothing", async () => {
    const { page, close } = await openMods({ "plugin:dialog|open": { reply: null } });
    await page.getByRole("button", { name: "Choose .ogg" }).click();
    await waitForCalls(page, "plugin:dialog|open");
    await page.waitForTimeout(100);
    assert.deepEqual(await callsOf(page, "mod_create"), []);

    await page.evaluate(() => window.__standIn.setReply("plugin:dialog|open", { reply: "C:\\packs\\clean" }));
    const cases = [
      ["Choose .ogg", { title: "Choose a death sound", directory: false, filters: [{ name: "Ogg audio", extensions: ["ogg"] }] }, "sound", "Death sound replaced."],
      [
        "Choose image",
        { title: "Choose a cursor image", directory: false, filters: [{ name: "Images", extensions: ["png", "jpg", "jpeg", "webp"] }] },
        "cursor",
        "Cursor replaced.",
      ],
      ["Choose .ttf / .otf", { title: "Choose a font", directory: false, filters: [{ name: "Fonts", extensions: ["ttf", "otf"] }] }, "font", "Font replaced."],
      ["Folder", { title: "Choose a texture pack folder", directory: true }, "pack", "Pack imported."],
      [".zip", { title: "Choose a texture pack (.zip)", directory: false, filters: [{ name: "Zip", extensions: ["zip"] }] }, "pack", "Pack imported."],
    ];
    for (const [index, [button, options, kind, toast]] of cases.entries()) {
      await page.getByRole("button", { name: button, exact: true }).click();
      const dialogs = await waitForCalls(page, "plugin:dialog|open", index + 2);
      assert.deepEqual(dialogs.at(-1).args, { options: { multiple: false, ...options } }, button);
      const creates = await waitForCalls(page, "mod_create", index + 1);
      assert.deepEqual(creates.at(-1).args, { kind, path: "C:\\packs\\clean" }, button);
      await expectToast(page, toast);
    }
    await page.getByRole("button", { name: "Smooth textures" }).click();
    assert.deepEqual((await waitForCalls(page, "mod_toggle"))[0].args, { id: "m-smooth", enabled: true });
    await expectToast(page, "Smooth textures applied.");
    await close();
  });

  test("while an action runs, rows and tiles are locked but card buttons are not", async () => {
    const { page, close } = await openMods({ mod_toggle: { hold: true }, "plugin:dialog|open": { reply: null } });
    await row(page, "m-oof").getByRole("switch").click();
    await waitForCalls(page, "mod_toggle");
    await row(page, "m-oof").locator("[data-spinner]").waitFor();
    assert.equal(await row(page, "m-pack").getByRole("switch").isDisabled(), true);
    assert.equal(await page.getByRole("button", { name: "Switch all off" }).isDisabled(), true);
    await page.locator('[data-sky="nebula"]').click();
    await page.getByRole("button", { name: "Choose .ogg" }).click();
    await waitForCalls(page, "plugin:dialog|open");
    assert.deepEqual(await callsOf(page, "mod_create"), []);

    await page.evaluate(() => window.__standIn.release("mod_toggle", { reply: { applied: 1, restored: 0, errors: [] } }));
    await expectToast(page, "oof (death sound) enabled.");
    assert.equal(await row(page, "m-pack").getByRole("switch").isDisabled(), false);
    await close();
  });

  test("a cursor preset shows the spinner of its own action, whether it makes a mod or switches one", async () => {
    const { page, close } = await openMods({ mod_create: { hold: true }, mod_toggle: { hold: true } });
    const spinning = () => page.locator("[data-cursor]:has([data-spinner])").evaluateAll((buttons) => buttons.map((button) => button.dataset.cursor));
    const cases = [
      { cursor: "dot", command: "mod_create" },
      { cursor: "ring", command: "mod_toggle" },
    ];
    for (const { cursor, command } of cases) {
      await page.locator(`[data-cursor="${cursor}"]`).click();
      await waitForCalls(page, command);
      await eventually(spinning, [cursor], cursor);
      assert.equal(await page.locator(`[data-cursor="${cursor}"]`).getAttribute("aria-busy"), "true");
      await page.evaluate((name) => window.__standIn.release(name, { reply: { applied: 1, restored: 0, errors: [] } }), command);
      await eventually(spinning, [], `${cursor} after its action`);
    }
    await close();
  });

  test("installed list filters by text and kind", async () => {
    const { page, close } = await openMods();
    const search = page.getByPlaceholder("Find a mod…");
    const kind = page.getByRole("combobox", { name: "Kind" });
    const cases = [
      ["sky", "all", ["m-sunset", "m-midnight"]],
      ["", "enabled", ["m-sunset", "m-ring", "m-pack"]],
      ["", "pack", ["m-pack"]],
      ["SHADER", "all", ["m-odd"]],
      ["  sky", "all", []],
    ];
    for (const [text, filter, expected] of cases) {
      await search.fill(text);
      await kind.selectOption(filter);
      await eventually(() => listedIds(page), expected, `${text}/${filter}`);
    }
    await page.getByText("No mods match your search.").waitFor();
    await search.fill("");
    await kind.selectOption("all");
    assert.match(await row(page, "m-odd").textContent(), /Pack · 3 files/);
    assert.match(await row(page, "m-oof").textContent(), /Death sound · 1 file$/);
    await close();
  });

  test("header counts replaced files, or says that a change waits for Roblox, and names overlaps; no mods gives the empty text", async () => {
    const unreadable = "Vask can't read its record of the Roblox files that mods replaced, so it leaves Roblox's files alone. To start afresh, reinstall Roblox, then delete applied.json in Vask's data folder.";
    const cases = [
      [{ ...overview, replaced: 1 }, "1 file replaced right now.", null],
      [{ ...overview, replaced: 0 }, null, null],
      // No count is known of a record that can't be read: the page says so instead of "0".
      [{ ...overview, replaced: 0, ledgerError: unreadable }, null, unreadable],
      // What Roblox's files hold while a change waits is not what the mods say: no count then.
      [{ ...overview, replaced: 0, version: "", pending: true }, "Your latest changes wait for Roblox: they go into it as soon as Vask finds it again.", null],
      [{ ...overview, replaced: 6, pending: true }, "Some changes haven't reached Roblox's files yet; Vask tries again when you next start a game.", null],
    ];
    for (const [reply, sentence, ledgerError] of cases) {
      const { page, close } = await openMods({ mods_overview: { reply } });
      assert.equal(
        await page.locator("[data-conflicts]").textContent(),
        "Some mods replace the same filesClean UI <b>pack</b> overlaps with Ring cursor. The one added last wins.",
      );
      const intro = await page.getByText("File replacements only.").textContent();
      if (sentence) assert.ok(intro.endsWith(` ${sentence}`), intro);
      else assert.equal(await page.locator("[data-client-files]").count(), 0, intro);
      if (reply.pending) assert.ok(!intro.includes("replaced right now"), intro);
      if (ledgerError) {
        assert.equal(await page.locator("[data-ledger-error]").textContent(), ledgerError);
        await page.screenshot({ path: path.join(ARTIFACTS, "mods-ledger-unreadable.png") });
      } else {
        assert.equal(await page.locator("[data-ledger-error]").count(), 0);
      }
      await close();
    }
    const { page, close } = await openPage(shared.browser.browser, shared.server.origin, "/index.html", {
      replies: modsReplies(mainReplies, { mods_overview: { reply: { mods: [], replaced: 0, version: "", removed: 0, ledgerError: null, pending: false } } }),
    });
    await page.getByText("No mods yet. Pick a skybox above to try one; you can switch it off again with one click.").waitFor();
    assert.equal(await page.getByRole("button", { name: "Switch all off" }).count(), 0);
    assert.equal(await page.getByRole("button", { name: "Undo remove" }).count(), 0);
    await close();

    // Without a client a new mod could not be put into Roblox: the empty list invites nothing and
    // says where Roblox was looked for.
    const missing = await openPage(shared.browser.browser, shared.server.origin, "/index.html", {
      replies: modsReplies(mainReplies, {
        status: { reply: status.missing },
        mods_overview: { reply: { mods: [], replaced: 0, version: "", removed: 0, ledgerError: null, pending: false } },
      }),
    });
    const empty = missing.page.locator("[data-empty-mods]");
    await empty.waitFor();
    assert.equal(
      await empty.textContent(),
      "No mods yet. Mods go into Roblox, which wasn't found in the Wine prefix /home/player/.wine. " +
        "Download it from roblox.com and install it there with Wine. To use another prefix, start Vask with WINEPREFIX set to it.",
    );
    await missing.close();
  });

  test("when the program brings Roblox's files in line by itself, the page asks for them again", async () => {
    const waiting = { ...overview, replaced: 9, pending: true };
    const { page, close } = await openMods({ mods_overview: { reply: waiting } });
    const sentence = page.locator("[data-client-files]");
    await eventually(async () => assert.equal(await sentence.textContent(), " Some changes haven't reached Roblox's files yet; Vask tries again when you next start a game."));
    const asked = (await callsOf(page, "mods_overview")).length;
    await page.evaluate((reply) => window.__standIn.setReply("mods_overview", { reply }), overview);
    await page.evaluate(() => window.__standIn.emit("mods-applied", null));
    await eventually(async () => assert.equal(await sentence.textContent(), " 9 files replaced right now."));
    assert.equal((await callsOf(page, "mods_overview")).length, asked + 1);
    await close();
  });

  test("rename keeps the dialog open on a refusal and closes after a save", async () => {
    const { page, close } = await openMods({ mod_rename: { fail: "Use a name between 1 and 60 characters." } });
    await row(page, "m-ring").getByRole("button", { name: "Rename mod" }).click();
    const box = page.getByRole("textbox", { name: "Mod name" });
    assert.equal(await box.inputValue(), "Ring cursor");
    await box.fill("   ");
    await box.press("Enter");
    assert.deepEqual((await waitForCalls(page, "mod_rename"))[0].args, { id: "m-ring", name: "   " });
    assert.equal(await expectToast(page, "Use a name between 1 and 60 characters."), true);
    assert.equal(await box.inputValue(), "   ");
    // The refusal is drawn above the dialog's backdrop, not hidden under it.
    const onTop = await page.locator("[data-toast]").evaluate((toast) => {
      const box = toast.getBoundingClientRect();
      return toast.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
    });
    assert.equal(onTop, true, "the toast is the topmost thing where it shows");

    const reloads = (await callsOf(page, "mods_overview")).length;
    await page.evaluate(() => window.__standIn.setReply("mod_rename", { reply: null }));
    await box.fill("Ring");
    await page.getByRole("button", { name: "Save name" }).click();
    await page.getByRole("dialog", { name: "Rename mod" }).waitFor({ state: "detached" });
    await waitForCalls(page, "mods_overview", reloads + 1);
    await close();
  });

  test("the rename dialog is modal: the page behind is out of reach and Tab stays inside", async () => {
    const { page, close } = await openMods();
    const pencil = row(page, "m-ring").getByRole("button", { name: "Rename mod" });
    await pencil.click();
    const dialog = page.getByRole("dialog", { name: "Rename mod" });
    await dialog.waitFor();
    assert.equal(await dialog.getAttribute("aria-modal"), "true");
    assert.equal(await page.evaluate(() => document.getElementById("root").inert), true, "the window behind is inert");
    const focused = () => page.evaluate(() => document.activeElement.getAttribute("aria-label") ?? document.activeElement.textContent);
    assert.equal(await focused(), "Mod name");
    const order = [];
    for (let press = 0; press < 4; press += 1) {
      await page.keyboard.press("Tab");
      order.push(await focused());
    }
    assert.deepEqual(order, ["Save name", "Cancel rename", "Mod name", "Save name"]);
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Shift+Tab");
    assert.equal(await focused(), "Save name", "Shift+Tab wraps from the first control to the last");

    await page.getByRole("button", { name: "Cancel rename" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.equal(await page.evaluate(() => document.getElementById("root").inert), false);
    assert.equal(await pencil.evaluate((button) => button === document.activeElement), true, "the focus goes back to the pencil");

    // Escape closes it as its close button does, typed text and all, and renames nothing.
    await pencil.click();
    await page.getByRole("textbox", { name: "Mod name" }).fill("Half typed");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    assert.equal(await pencil.evaluate((button) => button === document.activeElement), true);
    assert.deepEqual(await callsOf(page, "mod_rename"), []);
    await close();
  });

  // The built-in skies and cursors are the same for the whole run: a second visit shows the ones
  // the first got without asking again, while a first visit whose ask failed leaves the next to ask.
  for (const { name, first, asks } of [
    { name: "kept from the first visit", first: { reply: skyPresets }, asks: 1 },
    { name: "asked again after a failure", first: { fail: "The skies could not be drawn." }, asks: 2 },
  ]) {
    test(`built-in presets on a second visit: ${name}`, async () => {
      const { page, problems, close } = await openMods({ skybox_presets: first, cursor_presets: first.fail ? first : { reply: cursorPresets } });
      try {
        await waitForCalls(page, "skybox_presets");
        await waitForCalls(page, "cursor_presets");
        await page.evaluate(([skies, cursors]) => {
          window.__standIn.setReply("skybox_presets", { reply: skies });
          window.__standIn.setReply("cursor_presets", { reply: cursors });
        }, [skyPresets, cursorPresets]);
        await page.locator('aside button[data-page="settings"]').click();
        await page.locator('[data-current-page="settings"]').waitFor();
        await page.locator('aside button[data-page="mods"]').click();
        // The presets are asked for, if at all, in the same step as the overview.
        await waitForCalls(page, "mods_overview", 2);
        await page.locator("[data-sky]").first().waitFor();
        const ids = (selector, key) => page.locator(selector).evaluateAll((nodes, name) => nodes.map((node) => node.dataset[name]), key);
        assert.deepEqual(await ids("[data-sky]", "sky"), skyPresets.map((preset) => preset.id));
        assert.deepEqual(await ids("[data-cursor]", "cursor"), cursorPresets.map((preset) => preset.id));
        assert.equal((await callsOf(page, "skybox_presets")).length, asks);
        assert.equal((await callsOf(page, "cursor_presets")).length, asks);
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    });
  }

  test("undo remove, switch all off and failures", async () => {
    const { page, close } = await openMods({ mods_disable_all: { fail: "Roblox isn't installed." } });
    await page.getByRole("button", { name: "Undo remove" }).click();
    await waitForCalls(page, "mod_undo_delete");
    await expectToast(page, "Removed mod restored to your library.");
    await page.getByRole("button", { name: "Switch all off" }).click();
    await waitForCalls(page, "mods_disable_all");
    assert.equal(await expectToast(page, "Roblox isn't installed."), true);
    await close();
  });
});
