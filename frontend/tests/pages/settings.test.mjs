// Page tests of the settings page and the release-notes dialog on the stand-in bridge.
import assert from "node:assert/strict";
import { test } from "node:test";
import { callsOf, eventually, screenshot, useBrowser } from "./pageKit.mjs";
import { status as statusFixtures } from "./fixtures.mjs";
import { releaseInfo, releaseNotes, updateCheck } from "./pageFixtures.mjs";

const kit = useBrowser();

const withAccent = (accent) => ({ get_settings: { reply: { accent, favourites: [], handlerWanted: true, protocolBackup: {} } } });
const rootAccent = (page) => page.evaluate(() => document.documentElement.style.getPropertyValue("--accent"));
const checkedSwatch = (page) =>
  page.locator("button[aria-pressed=true]").evaluateAll((buttons) => buttons.map((button) => button.getAttribute("aria-label")));

test("the settings page shows version, accent, handler and client rows", async () => {
  const { page, problems, close } = await kit.open("settings", {
    release_info: { reply: releaseInfo.seen },
    status: { reply: statusFixtures.ready },
  });
  try {
    await page.getByRole("heading", { name: "Settings" }).waitFor();
    await eventually(async () => assert.equal(await page.getByTestId("running-version").textContent(), "Vask 0.2.0"));
    await page.getByText("Updates are verified with Vask’s signing key before installation.").waitFor();
    await page.getByText("Accent colour", { exact: true }).waitFor();
    await page.getByText("Used for buttons, highlights and the background glow.").waitFor();
    await page.getByText("Handle roblox.com launches", { exact: true }).waitFor();
    await page
      .getByText("Pressing Play on the website starts Roblox through Vask. Turning this off puts Roblox's own handler back straight away.")
      .waitFor();
    assert.equal(await page.getByTestId("client-path").textContent(), statusFixtures.ready.path);
    assert.equal(await page.getByTestId("client-version").textContent(), `v${statusFixtures.ready.version}`);
    assert.equal(await page.getByRole("switch").getAttribute("aria-checked"), "true");
    // Release notes are closed at first and hold the notes as written.
    const notes = page.getByTestId("release-notes");
    assert.equal(await notes.isVisible(), false);
    await page.getByText("Release notes", { exact: true }).click();
    assert.equal(await notes.textContent(), releaseNotes);
    await screenshot(page, "settings");
    assert.deepEqual(problems, []);
  } finally {
    await close();
  }
});

test("without a client the row says so and shows no version", async () => {
  const { page, close } = await kit.open("settings", { status: { reply: statusFixtures.missing } });
  try {
    // On Linux the row names the Wine prefix looked in, where Roblox comes from, and how to point Vask at another.
    await page
      .getByText(
        "Roblox wasn't found in the Wine prefix /home/player/.wine. Download it from roblox.com and install it there with Wine. " +
          "To use another prefix, start Vask with WINEPREFIX set to it.",
      )
      .waitFor();
    assert.equal(await page.getByTestId("client-version").count(), 0);
    assert.equal(await page.getByRole("switch").getAttribute("aria-checked"), "false");
  } finally {
    await close();
  }
});

test("with LOCALAPPDATA set the row names the folders searched; a client without Wine says Wine is missing", async () => {
  const { page, close } = await kit.open("settings", { status: { reply: statusFixtures.missingInLocalAppData } });
  try {
    const [local, programs] = statusFixtures.missingInLocalAppData.searched;
    await page
      .getByText(
        `Roblox wasn't found in ${local} or ${programs}. Download it from roblox.com and install it with Wine. ` +
          "To look elsewhere, start Vask with LOCALAPPDATA set to the folder that holds Roblox/Versions.",
        { exact: true },
      )
      .waitFor();
    assert.equal(await page.getByText(/WINEPREFIX/).count(), 0);
    assert.equal(await page.getByTestId("wine-missing").count(), 0);

    await page.evaluate((reply) => window.__standIn.setReply("status", { reply }), statusFixtures.wineMissing);
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await eventually(async () =>
      assert.equal(
        await page.getByTestId("wine-missing").textContent(),
        "Roblox is a Windows program and runs through Wine, which wasn't found on this computer. Install Wine to play.",
      ),
    );
    assert.equal(await page.getByTestId("client-path").textContent(), statusFixtures.wineMissing.path);
    await screenshot(page, "settings-wine-missing");
  } finally {
    await close();
  }
});

test("a refused switch says why beside it and shows what the status says; the next change clears it", async () => {
  const refusal =
    "The desktop's list of default applications /home/player/.config/mimeapps.list is damaged (line 3 is neither a group, a key nor a comment), so Vask left it as it was.";
  const { page, close } = await kit.open("settings", {
    status: { reply: { ...statusFixtures.ready, handler: false } },
    set_handler: { fail: refusal },
  });
  try {
    const toggle = page.getByRole("switch");
    await eventually(async () => assert.equal(await toggle.getAttribute("aria-checked"), "false"));
    await toggle.click();
    const shown = page.getByTestId("handler-refusal");
    await shown.waitFor();
    assert.equal(await shown.textContent(), refusal);
    assert.equal(await shown.getAttribute("role"), "alert");
    assert.equal(await toggle.getAttribute("aria-checked"), "false");
    assert.deepEqual((await callsOf(page, "set_handler")).map((call) => call.args), [{ enabled: true }]);
    assert.equal(await page.locator("[data-toast]").count(), 0);
    await screenshot(page, "settings-handler-refused");

    // Taken on the next try: the reason goes, and the switch shows the status.
    await page.evaluate((reply) => {
      window.__standIn.setReply("set_handler", { reply: true });
      window.__standIn.setReply("status", { reply });
    }, statusFixtures.ready);
    await toggle.click();
    await eventually(async () => assert.equal(await toggle.getAttribute("aria-checked"), "true"));
    assert.equal(await shown.count(), 0);
  } finally {
    await close();
  }
});

test("a refusal stays while the status says the links are not as asked, and goes at the first read that says they are", async () => {
  const refusal = "The desktop's list of default applications /home/player/.config/mimeapps.list is damaged, so Vask left it as it was.";
  const { page, close } = await kit.open(
    "settings",
    { status: { reply: { ...statusFixtures.ready, handler: false } }, set_handler: { fail: refusal } },
    { clock: true },
  );
  try {
    const toggle = page.getByRole("switch");
    await eventually(async () => assert.equal(await toggle.getAttribute("aria-checked"), "false"));
    await toggle.click();
    const shown = page.getByTestId("handler-refusal");
    await shown.waitFor();

    // The next read still has the links elsewhere: the reason holds and stays.
    const reads = (await callsOf(page, "status")).length;
    await page.clock.runFor(4000);
    await eventually(async () => assert.ok((await callsOf(page, "status")).length > reads));
    assert.equal(await shown.textContent(), refusal);

    // Mended outside Vask (the file fixed, the links taken at a start): the next read ends it.
    await page.evaluate((reply) => window.__standIn.setReply("status", { reply }), statusFixtures.ready);
    await page.clock.runFor(4000);
    await eventually(async () => assert.equal(await toggle.getAttribute("aria-checked"), "true"));
    // The line goes with the render that follows the read.
    await eventually(async () => assert.equal(await shown.count(), 0));
    assert.equal((await callsOf(page, "set_handler")).length, 1);
  } finally {
    await close();
  }
});

test("a swatch click repaints at once, sends set_accent and moves the check mark", async () => {
  const { page, close } = await kit.open("settings", withAccent("#8b5cf6"));
  try {
    // Lower case in the settings still marks the first swatch; the custom swatch keeps its gradient.
    await eventually(async () => assert.deepEqual(await checkedSwatch(page), ["#8B5CF6"]));
    assert.equal(await page.getByTestId("custom-swatch").getAttribute("data-custom"), "false");
    assert.deepEqual(
      await page.locator("button[aria-pressed]").evaluateAll((buttons) => buttons.map((button) => button.getAttribute("aria-label"))),
      ["#8B5CF6", "#3B82F6", "#22D3EE", "#34D399", "#F59E0B", "#F43F5E", "#EC4899"],
    );
    await page.getByRole("button", { name: "#F59E0B" }).click();
    assert.equal(await rootAccent(page), "#F59E0B");
    await eventually(async () => assert.deepEqual(await checkedSwatch(page), ["#F59E0B"]));
    assert.deepEqual((await callsOf(page, "set_accent")).map((call) => call.args), [{ accent: "#F59E0B" }]);
    assert.equal(await page.getByTestId("swatch-check").count(), 1);
  } finally {
    await close();
  }
});

test("a custom accent marks no swatch, fills and rings the custom swatch, and the picker sends lower-case colours", async () => {
  const { page, close } = await kit.open("settings", withAccent("#123456"));
  try {
    const custom = page.getByTestId("custom-swatch");
    await eventually(async () => assert.equal(await custom.getAttribute("data-custom"), "true"));
    assert.deepEqual(await checkedSwatch(page), []);
    assert.equal(await custom.getAttribute("title"), "Custom colour");
    assert.equal(await custom.evaluate((element) => getComputedStyle(element).backgroundColor), "rgb(18, 52, 86)");
    const picker = page.getByLabel("Custom colour", { exact: true });
    assert.equal(await picker.inputValue(), "#123456");
    // Every change while the user moves in the picker is stored.
    await picker.evaluate((input) => {
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      for (const value of ["#ff0000", "#ff8800"]) {
        setValue.call(input, value);
        input.dispatchEvent(new Event("input", { bubbles: true }));
      }
    });
    await eventually(async () =>
      assert.deepEqual((await callsOf(page, "set_accent")).map((call) => call.args.accent), ["#ff0000", "#ff8800"]),
    );
    assert.equal(await rootAccent(page), "#ff8800");
  } finally {
    await close();
  }
});

test("before get_settings has replied the first swatch is marked", async () => {
  const { page, close } = await kit.open("settings", { get_settings: { hold: true } });
  try {
    await eventually(async () => assert.deepEqual(await checkedSwatch(page), ["#8B5CF6"]));
  } finally {
    await close();
  }
});

test("the handler switch sends set_handler and shows what the next status reports", async () => {
  const { page, close } = await kit.open("settings", { set_handler: { reply: false } });
  try {
    const toggle = page.getByRole("switch");
    await eventually(async () => assert.equal(await toggle.getAttribute("aria-checked"), "true"));
    const before = (await callsOf(page, "status")).length;
    await page.evaluate((reply) => window.__standIn.setReply("status", { reply }), { ...statusFixtures.ready, handler: false });
    await toggle.click();
    await eventually(async () => assert.equal(await toggle.getAttribute("aria-checked"), "false"));
    assert.deepEqual((await callsOf(page, "set_handler")).map((call) => call.args), [{ enabled: false }]);
    assert.ok((await callsOf(page, "status")).length > before);
  } finally {
    await close();
  }
});

test("checking finds no update: the latest-version line and no install button", async () => {
  const { page, close } = await kit.open("settings", { update_check: { reply: updateCheck.none } });
  try {
    await page.getByRole("button", { name: "Check for updates" }).click();
    await eventually(async () => assert.equal(await page.getByTestId("update-message").textContent(), "You’re on the latest version."));
    assert.equal(await page.getByRole("button", { name: "Install update" }).count(), 0);
  } finally {
    await close();
  }
});

test("a failed check shows the failure's text unchanged", async () => {
  const failure = "Couldn't check for updates. You can keep using this version and try again later.";
  const { page, close } = await kit.open("settings", { update_check: { fail: failure } });
  try {
    await page.getByRole("button", { name: "Check for updates" }).click();
    await eventually(async () => assert.equal(await page.getByTestId("update-message").textContent(), failure));
    assert.equal(await page.getByRole("button", { name: "Check for updates" }).isDisabled(), false);
  } finally {
    await close();
  }
});

test("an offered update shows its notes, installs with progress, and a failed install keeps the percentage", async () => {
  const { page, close } = await kit.open("settings", { update_check: { hold: true }, update_install: { hold: true } });
  try {
    const check = page.getByRole("button", { name: "Check for updates" });
    await check.click();
    // While the check runs the button is disabled.
    await eventually(async () => assert.equal(await check.isDisabled(), true));
    await page.evaluate((reply) => window.__standIn.release("update_check", { reply }), updateCheck.offered);
    await eventually(async () => assert.equal(await page.getByTestId("update-message").textContent(), "Vask 0.3.0 is available."));
    assert.equal(await page.getByTestId("offered-notes").textContent(), updateCheck.offered.notes);
    const install = page.getByRole("button", { name: "Install update" });
    await install.waitFor();
    await screenshot(page, "settings-update-offered");

    await install.click();
    await eventually(async () => assert.equal(await page.getByTestId("update-message").textContent(), "Downloading and verifying the update…"));
    assert.deepEqual((await callsOf(page, "update_install")).map((call) => call.args), [{ version: "0.3.0" }]);
    assert.equal(await page.evaluate(() => window.__standIn.listening("update-progress")), 1);
    await page.evaluate(() => window.__standIn.emit("update-progress", { downloaded: 512, total: 2048 }));
    const progress = page.getByRole("button", { name: "25%" });
    await progress.waitFor();
    assert.equal(await progress.isDisabled(), true);
    assert.equal(await check.isDisabled(), true);
    await page.evaluate(() => window.__standIn.emit("update-progress", { downloaded: 4096, total: null }));
    await page.getByRole("button", { name: "Install update" }).waitFor();
    await page.evaluate(() => window.__standIn.emit("update-progress", { downloaded: 1536, total: 2048 }));
    await page.getByRole("button", { name: "75%" }).waitFor();
    await screenshot(page, "settings-update-progress");

    const failure = "Update couldn't be installed: signature mismatch";
    await page.evaluate((fail) => window.__standIn.release("update_install", { fail }), failure);
    await eventually(async () => assert.equal(await page.getByTestId("update-message").textContent(), failure));
    assert.equal(await page.getByRole("button", { name: "75%" }).isDisabled(), false);
  } finally {
    await close();
  }
});

test("an install that answers null says the installer started", async () => {
  const { page, close } = await kit.open("settings", { update_check: { reply: updateCheck.offered }, update_install: { reply: null } });
  try {
    await page.getByRole("button", { name: "Check for updates" }).click();
    await page.getByRole("button", { name: "Install update" }).click();
    await eventually(async () =>
      assert.equal(await page.getByTestId("update-message").textContent(), "Installer started. Vask will close during the update."),
    );
  } finally {
    await close();
  }
});

test("leaving the settings page ends the update-progress subscription", async () => {
  const { page, close } = await kit.open("settings");
  try {
    await eventually(async () => assert.equal(await page.evaluate(() => window.__standIn.listening("update-progress")), 1));
    await page.locator('[data-page="home"]').click();
    await eventually(async () => assert.equal(await page.evaluate(() => window.__standIn.listening("update-progress")), 0));
  } finally {
    await close();
  }
});

test("unseen release notes open the dialog once; a click beside it leaves it, its buttons close it, sending release_seen once", async () => {
  const { page, problems, close } = await kit.open("home", { release_info: { reply: releaseInfo.unseen }, release_seen: { hold: true } });
  try {
    const dialog = page.getByRole("dialog", { name: "What’s new in Vask 0.2.0" });
    await dialog.waitFor();
    assert.equal(await dialog.getAttribute("aria-modal"), "true");
    // Plain text: the number sign, dashes and indentation stay as written.
    assert.equal(await dialog.getByTestId("dialog-notes").textContent(), releaseNotes);
    await page.waitForTimeout(300);
    await screenshot(page, "release-notes-dialog");

    await page.mouse.click(20, 20);
    assert.equal(await dialog.isVisible(), true);
    assert.equal((await callsOf(page, "release_seen")).length, 0);

    // Modal: the window behind is out of reach, and Tab goes round the dialog's two buttons.
    assert.equal(await page.evaluate(() => document.getElementById("root").inert), true);
    const focused = () => page.evaluate(() => document.activeElement.getAttribute("aria-label") ?? document.activeElement.textContent);
    assert.equal(await focused(), "Let’s go");
    const order = [];
    for (let press = 0; press < 3; press += 1) {
      await page.keyboard.press("Tab");
      order.push(await focused());
    }
    assert.deepEqual(order, ["Close release notes", "Let’s go", "Close release notes"]);

    // Closes at once, without waiting for the held reply.
    await dialog.getByRole("button", { name: "Let’s go" }).click();
    await eventually(async () => assert.equal(await page.getByRole("dialog").count(), 0));
    assert.equal((await callsOf(page, "release_seen")).length, 1);
    await page.evaluate(() => window.__standIn.release("release_seen", { fail: "Access is denied. (os error 5)" }));
    await page.waitForTimeout(200);
    assert.equal((await callsOf(page, "release_seen")).length, 1);
    assert.equal(await page.getByRole("dialog").count(), 0);
    assert.equal(await page.locator("[data-toast]").count(), 0);
    assert.deepEqual(problems, []);
  } finally {
    await close();
  }
});

test("Escape closes the dialog as its buttons do and sends release_seen once", async () => {
  const { page, close } = await kit.open("home", { release_info: { reply: releaseInfo.unseen } });
  try {
    await page.getByRole("dialog").waitFor();
    await page.keyboard.press("Escape");
    await eventually(async () => assert.equal(await page.getByRole("dialog").count(), 0));
    assert.equal(await page.evaluate(() => document.getElementById("root").inert), false);
    await page.keyboard.press("Escape");
    assert.equal((await callsOf(page, "release_seen")).length, 1);
  } finally {
    await close();
  }
});

test("the cross closes the dialog and sends release_seen once", async () => {
  const { page, close } = await kit.open("home", { release_info: { reply: releaseInfo.unseen } });
  try {
    await page.getByRole("button", { name: "Close release notes" }).click();
    await eventually(async () => assert.equal(await page.getByRole("dialog").count(), 0));
    assert.equal((await callsOf(page, "release_seen")).length, 1);
  } finally {
    await close();
  }
});

test("seen notes or a failed release_info open no dialog", async () => {
  for (const rule of [{ reply: releaseInfo.seen }, { fail: "release notes unavailable" }]) {
    const { page, close } = await kit.open("home", { release_info: rule });
    try {
      await eventually(async () => assert.equal((await callsOf(page, "release_info")).length, 1));
      await page.waitForTimeout(300);
      assert.equal(await page.getByRole("dialog").count(), 0);
    } finally {
      await close();
    }
  }
});
