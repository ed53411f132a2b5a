// Page tests of the account page on the stand-in bridge.
import assert from "node:assert/strict";
import { test } from "node:test";
import { callsOf, eventually, screenshot, useBrowser } from "./pageKit.mjs";
import { cloud, deviceSignIn } from "./pageFixtures.mjs";

const kit = useBrowser();

const pill = (page) => page.getByTestId("cloud-pill").textContent();
const alertText = (page) => page.getByTestId("cloud-alert").textContent();
const setReply = (page, command, rule) => page.evaluate(([name, value]) => window.__standIn.setReply(name, value), [command, rule]);
const continueButton = (page) => page.getByRole("button", { name: "Continue with email" });

test("signed out: local mode, the sign-in button and the feature cards", async () => {
  const { page, problems, close } = await kit.open("account", { cloud_status: { reply: cloud.signedOut } });
  try {
    await page.getByRole("heading", { name: "Account" }).waitFor();
    await page.getByText("Your Vask setup. Wherever you play.").waitFor();
    await continueButton(page).waitFor();
    assert.equal(await pill(page), "Local mode");
    await page.getByText("Make it yours.").waitFor();
    await page.getByText("One account for your mods, crosshairs and preferences. Set up once, feel at home on every PC.").waitFor();
    await page.getByText("Sign in or create an account in your browser.").waitFor();
    for (const title of ["Your mod library", "Your crosshairs", "Your preferences", "A familiar setup on every PC"]) {
      await page.getByText(title, { exact: true }).waitFor();
    }
    await page.getByText("This is your Vask account. Your Roblox login stays with Roblox.").waitFor();
    // The shell reports Linux, where there are no Windows settings to leave alone.
    await page.getByText("Cloud sync leaves your system settings and Roblox installation backups on this PC.").waitFor();
    assert.equal(await page.getByTestId("cloud-copy").count(), 0);
    assert.equal(await page.getByTestId("undo-card").count(), 0);
    // The connection section is closed; its field holds the stored endpoint.
    assert.equal(await page.locator("#service-address").isVisible(), false);
    assert.equal(await page.locator("#service-address").inputValue(), cloud.signedOut.endpoint);
    await screenshot(page, "account-signed-out");
    assert.deepEqual(problems, []);
  } finally {
    await close();
  }
});

test("before the first status a placeholder bar stands; a failed status shows its message", async () => {
  const { page, close } = await kit.open("account", { cloud_status: { fail: "Cloud request failed." } });
  try {
    await page.getByTestId("signin-placeholder").waitFor();
    await eventually(async () => assert.equal(await alertText(page), "Cloud request failed."));
    assert.equal(await pill(page), "Local mode");
    assert.equal(await page.getByTestId("signin-placeholder").count(), 1);
  } finally {
    await close();
  }
});

test("without a configured service the button is disabled and says accounts are being connected", async () => {
  const { page, close } = await kit.open("account", { cloud_status: { reply: cloud.notConfigured } });
  try {
    await page.getByText("Cloud accounts are being connected. Local mode is ready.").waitFor();
    assert.equal(await continueButton(page).isDisabled(), true);
  } finally {
    await close();
  }
});

test("the sign-in flow goes from the code to signed in", async () => {
  const { page, close } = await kit.open(
    "account",
    { cloud_status: { reply: cloud.signedOut }, cloud_begin: { reply: deviceSignIn }, cloud_poll: { reply: false } },
    { clock: true },
  );
  try {
    await continueButton(page).click();
    await page.getByTestId("signin-pending").waitFor();
    await page.getByText("Finish signing in in your browser").waitFor();
    assert.equal(await page.getByTestId("user-code").textContent(), `Request: ${deviceSignIn.userCode}`);
    assert.deepEqual((await callsOf(page, "plugin:opener|open_url")).map((call) => call.args), [{ url: deviceSignIn.url }]);
    await screenshot(page, "account-signing-in");

    // The first poll comes 3 seconds after the start, then every 3 seconds.
    await page.clock.runFor(2900);
    assert.equal((await callsOf(page, "cloud_poll")).length, 0);
    await page.clock.runFor(200);
    assert.equal((await callsOf(page, "cloud_poll")).length, 1);
    await page.clock.runFor(3000);
    assert.equal((await callsOf(page, "cloud_poll")).length, 2);
    assert.equal((await callsOf(page, "cloud_poll"))[0].args && Object.keys((await callsOf(page, "cloud_poll"))[0].args).length, 0);

    // "Open again" opens the same address.
    await page.getByRole("button", { name: "Open again" }).click();
    assert.equal((await callsOf(page, "plugin:opener|open_url")).length, 2);

    await setReply(page, "cloud_poll", { reply: true });
    await setReply(page, "cloud_status", { reply: cloud.signedIn });
    await page.clock.runFor(3000);
    await page.getByTestId("account-email").waitFor();
    assert.equal(await page.getByTestId("account-email").textContent(), cloud.signedIn.user.email);
    assert.equal(await pill(page), "Connected");
    await page.getByText("Welcome to Vask Cloud.").waitFor();
    await page.getByText("Right where you left off.").waitFor();
    await page.getByText("Email verified").waitFor();
    assert.equal(await page.getByTestId("signin-pending").count(), 0);
    // Polling has stopped.
    const polls = (await callsOf(page, "cloud_poll")).length;
    await page.clock.runFor(9000);
    assert.equal((await callsOf(page, "cloud_poll")).length, polls);
  } finally {
    await close();
  }
});

test("where no browser comes up, the pending box shows the address to copy and says the browser didn't open", async () => {
  const failure = "No browser was found to open the address.";
  const signIn = { ...deviceSignIn, url: `${deviceSignIn.url}?code=${deviceSignIn.userCode}` };
  const { page, problems, close } = await kit.open(
    "account",
    {
      cloud_status: { reply: cloud.signedOut },
      cloud_begin: { reply: signIn },
      cloud_poll: { reply: false },
      "plugin:opener|open_url": { fail: failure },
    },
    { clock: true },
  );
  try {
    await continueButton(page).click();
    await page.getByTestId("signin-pending").waitFor();
    const address = page.getByTestId("signin-address");
    assert.equal(await address.textContent(), signIn.url);
    const said = page.getByTestId("signin-open-failure");
    await said.waitFor();
    assert.equal(await said.textContent(), `Your browser didn't open. ${failure} Copy the address above into a browser to sign in.`);
    assert.equal(await said.getAttribute("role"), "alert");
    // One click takes the whole address, ready to copy.
    await address.click();
    assert.equal(await page.evaluate(() => window.getSelection().toString()), signIn.url);
    // The page's fades run on frames of its paused clock; a second is short of the first poll.
    await page.clock.runFor(1000);
    await screenshot(page, "face-signin");

    // "Open again" tries once more; opened this time, the box no longer says it failed.
    await setReply(page, "plugin:opener|open_url", { reply: null });
    await page.getByRole("button", { name: "Open again" }).click();
    await eventually(async () => assert.equal(await said.count(), 0));
    assert.deepEqual(
      (await callsOf(page, "plugin:opener|open_url")).map((call) => call.args),
      [{ url: signIn.url }, { url: signIn.url }],
    );
    assert.deepEqual(problems, []);
  } finally {
    await close();
  }
});

test("each cloud confirmation is in view when it opens", async () => {
  const { page, close } = await kit.open("account", { cloud_status: { reply: cloud.signedIn } }, { clock: true });
  try {
    await page.getByTestId("undo-card").waitFor();
    const area = page.locator("main");
    // Whether the element lies wholly within the page area's visible part.
    const inView = (locator) =>
      locator.evaluate((node) => {
        const box = node.getBoundingClientRect();
        const visible = document.querySelector("main").getBoundingClientRect();
        return box.top >= visible.top - 0.5 && box.bottom <= visible.bottom + 0.5;
      });
    const cases = [
      ["Save this PC to cloud", page.getByTestId("cloud-question"), "Cancel"],
      ["Load cloud setup", page.getByTestId("cloud-question"), "Cancel"],
      ["Undo last cloud load", page.getByRole("button", { name: "Confirm restore" }), null],
    ];
    for (const [opener, confirmation, closer] of cases) {
      await area.evaluate((node) => node.scrollTo(0, 0));
      await page.getByRole("button", { name: opener }).click();
      await confirmation.waitFor();
      await eventually(async () => assert.equal(await inView(confirmation), true, `${opener}: the confirmation is in view`));
      if (closer) await page.getByRole("button", { name: closer, exact: true }).click();
    }
  } finally {
    await close();
  }
});

test("a quick double click starts one sign-in", async () => {
  const { page, close } = await kit.open("account", { cloud_status: { reply: cloud.signedOut }, cloud_begin: { hold: true } });
  try {
    await continueButton(page).dblclick();
    await page.waitForTimeout(200);
    assert.equal((await callsOf(page, "cloud_begin")).length, 1);
    assert.equal(await continueButton(page).isDisabled(), true);
    await page.evaluate((reply) => window.__standIn.release("cloud_begin", { reply }), deviceSignIn);
    await page.getByTestId("signin-pending").waitFor();
  } finally {
    await close();
  }
});

test("a sign-in past its expiry stops polling with the expiry message", async () => {
  const { page, close } = await kit.open(
    "account",
    { cloud_status: { reply: cloud.signedOut }, cloud_begin: { reply: { ...deviceSignIn, expiresIn: 10 } }, cloud_poll: { reply: false } },
    { clock: true },
  );
  try {
    await continueButton(page).click();
    await page.getByTestId("signin-pending").waitFor();
    await page.clock.runFor(9100);
    assert.equal((await callsOf(page, "cloud_poll")).length, 3);
    await page.clock.runFor(3000);
    await eventually(async () => assert.equal(await alertText(page), "Sign-in expired. Start again when you're ready."));
    assert.equal((await callsOf(page, "cloud_poll")).length, 3);
    assert.equal(await page.getByTestId("signin-pending").count(), 0);
    await continueButton(page).waitFor();
    await page.clock.runFor(9000);
    assert.equal((await callsOf(page, "cloud_poll")).length, 3);
  } finally {
    await close();
  }
});

test("a failed poll shows its message and stops polling", async () => {
  const { page, close } = await kit.open(
    "account",
    { cloud_status: { reply: cloud.signedOut }, cloud_begin: { reply: deviceSignIn }, cloud_poll: { fail: "Sign-in cancelled." } },
    { clock: true },
  );
  try {
    await continueButton(page).click();
    await page.getByTestId("signin-pending").waitFor();
    await page.clock.runFor(3100);
    await eventually(async () => assert.equal(await alertText(page), "Sign-in cancelled."));
    await page.clock.runFor(9000);
    assert.equal((await callsOf(page, "cloud_poll")).length, 1);
    await continueButton(page).waitFor();
  } finally {
    await close();
  }
});

test("a failed sign-in start shows the service's message", async () => {
  const failure = "Can't reach Vask Cloud. Your local setup still works.";
  const { page, close } = await kit.open("account", { cloud_status: { reply: cloud.signedOut }, cloud_begin: { fail: failure } });
  try {
    await continueButton(page).click();
    await eventually(async () => assert.equal(await alertText(page), failure));
    assert.equal(await continueButton(page).isDisabled(), false);
  } finally {
    await close();
  }
});

test("a sign-in address that is not HTTPS is not opened", async () => {
  const { page, close } = await kit.open("account", {
    cloud_status: { reply: cloud.signedOut },
    cloud_begin: { reply: { ...deviceSignIn, url: "file:///C:/Windows/System32/calc.exe" } },
  });
  try {
    await continueButton(page).click();
    await eventually(async () => assert.equal(await alertText(page), "Invalid sign-in address."));
    assert.equal((await callsOf(page, "plugin:opener|open_url")).length, 0);
    assert.equal(await page.getByTestId("signin-pending").count(), 0);
  } finally {
    await close();
  }
});

test("Cancel sends cloud_cancel and leaving the page sends it too", async () => {
  const { page, close } = await kit.open("account", { cloud_status: { reply: cloud.signedOut }, cloud_begin: { reply: deviceSignIn } });
  try {
    await continueButton(page).click();
    await page.getByRole("button", { name: "Cancel" }).click();
    await continueButton(page).waitFor();
    assert.equal((await callsOf(page, "cloud_cancel")).length, 1);
    await continueButton(page).click();
    await page.getByTestId("signin-pending").waitFor();
    await page.locator('[data-page="settings"]').click();
    await eventually(async () => assert.equal((await callsOf(page, "cloud_cancel")).length, 2));
    // Coming back shows the signed-out state with a fresh status.
    const statuses = (await callsOf(page, "cloud_status")).length;
    await page.locator('[data-page="account"]').click();
    await continueButton(page).waitFor();
    assert.equal(await page.getByTestId("signin-pending").count(), 0);
    assert.equal((await callsOf(page, "cloud_status")).length, statuses + 1);
  } finally {
    await close();
  }
});

test("signed in: the cloud copy card with its summary, and upload after confirmation", async () => {
  const { page, problems, close } = await kit.open("account", {
    cloud_status: { reply: cloud.signedIn },
    cloud_upload: { reply: { revision: 4, bytes: 1_600_000, updated: 1_765_000_000 } },
  });
  try {
    const summary = page.getByTestId("remote-summary");
    await summary.waitFor();
    assert.match(await summary.textContent(), /^Saved .+ · 1\.5 MB · version 3$/);
    assert.equal(await pill(page), "Connected");
    await page.getByTestId("undo-card").waitFor();
    await screenshot(page, "account-signed-in");

    await page.getByRole("button", { name: "Save this PC to cloud" }).click();
    await page
      .getByText(
        "Save this PC’s mods, crosshairs, notes and preferences to your private cloud copy? This replaces the previous cloud version.",
      )
      .waitFor();
    assert.equal((await callsOf(page, "cloud_upload")).length, 0);
    await screenshot(page, "account-upload-question");
    await page.getByRole("button", { name: "Save to cloud" }).click();
    await page.getByText("Your setup is saved to Vask Cloud.").waitFor();
    assert.deepEqual((await callsOf(page, "cloud_upload")).map((call) => call.args), [{ revision: 3 }]);
    await eventually(async () => assert.equal(await page.getByTestId("cloud-question").count(), 0));
    assert.deepEqual(problems, []);
  } finally {
    await close();
  }
});

test("a failed upload keeps the question open with the message in the alert", async () => {
  const failure = "Your setup is larger than the 25 MB cloud limit.";
  const { page, close } = await kit.open("account", { cloud_status: { reply: cloud.signedIn }, cloud_upload: { fail: failure } });
  try {
    await page.getByRole("button", { name: "Save this PC to cloud" }).click();
    await page.getByRole("button", { name: "Save to cloud" }).click();
    await eventually(async () => assert.equal(await alertText(page), failure));
    assert.equal(await page.getByTestId("cloud-question").count(), 1);
    assert.equal(await page.getByRole("button", { name: "Save to cloud" }).isDisabled(), false);
  } finally {
    await close();
  }
});

test("an empty cloud copy invites a first save and cannot be loaded", async () => {
  const { page, close } = await kit.open("account", { cloud_status: { reply: cloud.signedInEmpty } });
  try {
    await page.getByText("Save your setup from this PC to get started.").waitFor();
    assert.equal(await page.getByRole("button", { name: "Load cloud setup" }).isDisabled(), true);
    assert.equal(await page.getByRole("button", { name: "Save this PC to cloud" }).isDisabled(), false);
  } finally {
    await close();
  }
});

test("signed in but offline: Offline pill, both copy buttons disabled, the offline message", async () => {
  const { page, close } = await kit.open("account", { cloud_status: { reply: cloud.offline } });
  try {
    await page.getByTestId("cloud-copy").waitFor();
    assert.equal(await pill(page), "Offline");
    assert.equal(await page.getByRole("button", { name: "Save this PC to cloud" }).isDisabled(), true);
    assert.equal(await page.getByRole("button", { name: "Load cloud setup" }).isDisabled(), true);
    assert.equal(await alertText(page), "You're offline. Everything saved on this PC is still available.");
    // Nothing is known of the cloud copy, so the card does not invite a first save over it.
    assert.equal(
      await page.getByTestId("remote-summary").textContent(),
      "Vask Cloud can't be reached right now, so your cloud copy isn't shown.",
    );
    await screenshot(page, "account-offline");
  } finally {
    await close();
  }
});

test("a download whose hotkey was refused shows the status box and does not reload", async () => {
  // On the paused clock the 1.8 s below surely pass the 1.4 s of a reload, however busy the machine.
  const { page, close } = await kit.open(
    "account",
    {
      cloud_status: { reply: cloud.signedIn },
      cloud_download: { reply: { backup: "C:\\Users\\nova\\AppData\\Roaming\\Vask\\cloud-backups\\1765700000123456789", warning: "Hotkey Ctrl+Shift+B is taken" } },
    },
    { clock: true },
  );
  try {
    await page.getByRole("button", { name: "Load cloud setup" }).click();
    await page
      .getByText(
        "Load your cloud mods, crosshairs, notes and preferences onto this PC? Your current setup will be backed up locally first. Close Roblox before continuing.",
      )
      .waitFor();
    await page.getByRole("button", { name: "Load & back up local setup" }).click();
    await eventually(async () =>
      assert.equal(
        await page.getByTestId("cloud-warning").textContent(),
        "Setup loaded. Panel hotkey: Hotkey Ctrl+Shift+B is taken. Restart Vask after closing other copies.",
      ),
    );
    assert.equal(
      await page.getByTestId("backup-path").textContent(),
      "Previous setup backed up at C:\\Users\\nova\\AppData\\Roaming\\Vask\\cloud-backups\\1765700000123456789",
    );
    await page.clock.runFor(1800);
    // Still the same document: the stand-in's record of calls was not reset by a reload.
    assert.equal((await callsOf(page, "cloud_download")).length, 1);
  } finally {
    await close();
  }
});

test("a download without a warning toasts and reloads the front end 1.4 s later", async () => {
  // The 1.4 s are counted on the page's paused clock, so a busy machine neither hides nor fakes them.
  const { page, close } = await kit.open(
    "account",
    { cloud_status: { reply: cloud.signedIn }, cloud_download: { reply: { backup: "C:\\backup", warning: null } } },
    { clock: true },
  );
  try {
    await page.getByRole("button", { name: "Load cloud setup" }).click();
    await page.getByRole("button", { name: "Load & back up local setup" }).click();
    await page.getByText("Cloud setup loaded. Reloading Vask…").waitFor();
    await page.clock.runFor(1300);
    // Still the same document: the stand-in's record of calls was not reset by a reload.
    assert.equal((await callsOf(page, "cloud_download")).length, 1);
    const reloaded = page.waitForEvent("load", { timeout: 10_000 });
    await page.clock.runFor(200);
    await reloaded;
    assert.equal((await callsOf(page, "cloud_download")).length, 0);
  } finally {
    await close();
  }
});

test("a failed download keeps its question open with the message", async () => {
  const failure = "Close Roblox before loading a cloud setup.";
  const { page, close } = await kit.open("account", { cloud_status: { reply: cloud.signedIn }, cloud_download: { fail: failure } });
  try {
    await page.getByRole("button", { name: "Load cloud setup" }).click();
    await page.getByRole("button", { name: "Load & back up local setup" }).click();
    await eventually(async () => assert.equal(await alertText(page), failure));
    assert.equal(await page.getByTestId("cloud-question").count(), 1);
    assert.equal(await page.getByTestId("backup-path").count(), 0);
  } finally {
    await close();
  }
});

test("undo asks once before it runs; a refused hotkey shows the restart text", async () => {
  const { page, close } = await kit.open("account", {
    cloud_status: { reply: cloud.signedIn },
    cloud_undo: { reply: { backup: "C:\\backup-2", warning: "taken" } },
  });
  try {
    await page.getByRole("button", { name: "Undo last cloud load" }).click();
    await page.getByRole("button", { name: "Confirm restore" }).waitFor();
    assert.equal((await callsOf(page, "cloud_undo")).length, 0);
    await page.getByRole("button", { name: "Confirm restore" }).click();
    await eventually(async () =>
      assert.equal(await page.getByTestId("cloud-warning").textContent(), "Previous setup restored. Restart Vask to rebind the panel hotkey."),
    );
    assert.equal((await callsOf(page, "cloud_undo")).length, 1);
    await page.getByRole("button", { name: "Undo last cloud load" }).waitFor();
  } finally {
    await close();
  }
});

test("a failed undo stays armed with the message in the alert", async () => {
  const failure = "There is no previous cloud load to undo.";
  const { page, close } = await kit.open("account", { cloud_status: { reply: cloud.signedIn }, cloud_undo: { fail: failure } });
  try {
    await page.getByRole("button", { name: "Undo last cloud load" }).click();
    await page.getByRole("button", { name: "Confirm restore" }).click();
    await eventually(async () => assert.equal(await alertText(page), failure));
    await page.getByRole("button", { name: "Confirm restore" }).waitFor();
  } finally {
    await close();
  }
});

test("signing out while offline shows the revocation message and the signed-out state", async () => {
  const failure = "Signed out on this PC. The remote session could not be revoked while offline; it will expire automatically.";
  const { page, close } = await kit.open("account", { cloud_status: { reply: cloud.signedIn }, cloud_logout: { fail: failure } });
  try {
    await page.getByTestId("account-email").waitFor();
    await setReply(page, "cloud_status", { reply: cloud.signedOut });
    await page.getByRole("button", { name: "Sign out on this PC" }).click();
    await eventually(async () => assert.equal(await alertText(page), failure));
    await continueButton(page).waitFor();
    assert.equal(await pill(page), "Local mode");
    assert.equal(await page.getByTestId("cloud-copy").count(), 0);
  } finally {
    await close();
  }
});

test("the service address: Connect sends it as typed, refresh puts the stored address back, an empty field sends nothing", async () => {
  const { page, close } = await kit.open("account", { cloud_status: { reply: cloud.signedIn }, cloud_configure: { reply: null } });
  try {
    await page.getByText("Cloud connection", { exact: true }).click();
    const field = page.locator("#service-address");
    await field.waitFor();
    assert.equal(await field.getAttribute("placeholder"), "https://cloud.example.com");
    await page.getByText("Use the service you trust with your Vask account and saved setup.").waitFor();

    await field.fill("https://other.example.org/");
    await page.getByRole("button", { name: "Refresh cloud status" }).click();
    await eventually(async () => assert.equal(await field.inputValue(), cloud.signedIn.endpoint));

    await field.fill("https://other.example.org/");
    await page.getByRole("button", { name: "Connect" }).click();
    await page.getByText("Cloud service connected.").waitFor();
    assert.deepEqual((await callsOf(page, "cloud_configure")).map((call) => call.args), [{ url: "https://other.example.org/" }]);

    await field.fill("");
    await page.getByRole("button", { name: "Connect" }).click();
    await field.fill("not an address");
    await page.getByRole("button", { name: "Connect" }).click();
    await page.waitForTimeout(200);
    assert.equal((await callsOf(page, "cloud_configure")).length, 1);
  } finally {
    await close();
  }
});

test("a refused service address shows the native message", async () => {
  const failure = "Use an HTTPS service origin with no path, credentials or query.";
  const { page, close } = await kit.open("account", { cloud_status: { reply: cloud.signedOut }, cloud_configure: { fail: failure } });
  try {
    await page.getByText("Cloud connection", { exact: true }).click();
    await page.locator("#service-address").fill("http://insecure.example.org");
    await page.getByRole("button", { name: "Connect" }).click();
    await eventually(async () => assert.equal(await alertText(page), failure));
  } finally {
    await close();
  }
});
