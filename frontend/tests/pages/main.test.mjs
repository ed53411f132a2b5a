import assert from "node:assert/strict";
import path from "node:path";
import { describe, test } from "node:test";
import { readFile } from "node:fs/promises";
import { ARTIFACTS, DIST, callsOf, letFirstFramePaint, mainViewTakenOver, openPage, pausePageClock, useServerAndBrowser } from "./harness.mjs";
import { eventually } from "./pageKit.mjs";
import { mainReplies, profile, settings, status } from "./fixtures.mjs";
import { discoverRows, homeFull, playedGames } from "./pageFixtures.mjs";
import { cursorPresets, overview, skyPresets } from "./fixtures-mods.mjs";

const shared = useServerAndBrowser();

async function main(replies, address = "/index.html") {
  const opened = await openPage(shared.browser.browser, shared.server.origin, address, { replies: mainReplies(replies) });
  return opened;
}

const currentPage = (page) => page.locator("[data-current-page]").getAttribute("data-current-page");
const toast = (page) => page.locator("[data-toast]");
// The home page shows the display name too; these checks are about the one in the header.
const greetingName = (page) => page.getByTestId("greeting").getByText(profile.displayName, { exact: true });

describe("first frame", () => {
  const SIDEBAR = ["home", "mods", "performance", "overlay", "account", "settings"];

  test("the grain and the placeholders' shimmer wait until the script has taken the first frame over", async () => {
    const { page, problems, releaseScript, close } = await openPage(shared.browser.browser, shared.server.origin, "/index.html", {
      replies: { "*": { hold: true } },
      holdScript: true,
    });
    const looks = () =>
      page.evaluate(() => {
        const layer = getComputedStyle(document.body, "::before");
        return {
          marked: document.documentElement.classList.contains("first-frame"),
          grain: layer.display,
          opacity: layer.opacity,
          blend: layer.mixBlendMode,
          level: layer.zIndex,
          shimmer: getComputedStyle(document.querySelector("[data-skeleton=waiting]")).animationPlayState,
        };
      });
    // Loaded and painted, for as long as the script takes to come.
    assert.equal(await page.evaluate(() => document.readyState), "complete");
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await page.waitForTimeout(300);
    const held = { marked: true, grain: "none", opacity: "0.05", blend: "overlay", level: "100", shimmer: "paused" };
    assert.deepEqual(await looks(), held);
    releaseScript();
    await mainViewTakenOver(page);
    await eventually(async () => assert.deepEqual(await looks(), { ...held, marked: false, grain: "block", shimmer: "running" }));
    assert.deepEqual(problems, []);
    await close();
  });

  test("the page holds the main view's first frame, and its script takes it over unchanged", async () => {
    const built = await readFile(path.join(DIST, "index.html"), "utf8");
    assert.match(built, /<div id="root"><div /, "the built page holds markup in its root");

    // Nothing the frame asks for answers yet: what shows is the frame before any data. The window
    // is wide enough for a row of placeholders, whose edges would otherwise fade once measured.
    const held = { "*": { hold: true } };
    const { page, problems, releaseScript, close } = await openPage(
      shared.browser.browser,
      shared.server.origin,
      "/index.html",
      { replies: held, reducedMotion: "reduce", holdScript: true, viewport: { width: 1700, height: 900 } },
    );
    // The page has loaded and its script has not come: the frame is the page's own markup.
    assert.equal(await currentPage(page), "home");
    for (const id of SIDEBAR) assert.equal(await page.locator(`aside button[data-page="${id}"]`).count(), 1, id);
    await page.getByTestId("hero-placeholder").waitFor();
    await page.getByText("Checking…").waitFor();
    assert.deepEqual(await callsOf(page), [], "no script of the frame has run");
    // The grain joins as the script takes the frame over; both pictures below are taken with it.
    await page.evaluate(() => document.documentElement.classList.remove("first-frame"));
    const elements = "aside, header, main, [data-testid=hero-placeholder], [data-testid=status-card]";
    await page.evaluate((selector) => (window.__firstElements = [...document.querySelectorAll(selector)]), elements);
    const before = await page.screenshot({ path: path.join(ARTIFACTS, "first-frame-prebuilt.png") });

    releaseScript();
    await mainViewTakenOver(page);
    await eventually(async () => assert.ok((await callsOf(page, "get_settings")).length === 1, "the frame asks for its data"));
    // The toast's regions come right after the take-over, outside the root.
    await page.locator("body > div [role=alert]").waitFor({ state: "attached" });
    const kept = await page.evaluate(
      (selector) => [...document.querySelectorAll(selector)].every((element, i) => element === window.__firstElements[i]),
      elements,
    );
    assert.ok(kept, "the script took over the page's elements instead of drawing new ones");
    const after = await page.screenshot({ path: path.join(ARTIFACTS, "first-frame-taken-over.png") });
    assert.ok(before.equals(after), "the window looks the same once the script has taken over");
    assert.deepEqual(problems, [], "no mismatch between the markup and what the script draws");

    // The data comes (what the fixtures do not answer fails, as unknown commands do), and every
    // page opens from the sidebar.
    await page.evaluate((replies) => {
      window.__standIn.setReply("*", undefined);
      for (const [name, rule] of Object.entries(replies)) window.__standIn.setReply(name, rule);
      for (const { command } of window.__standIn.calls) {
        window.__standIn.release(command, replies[command] ?? { fail: `Command ${command} not found` });
      }
    }, mainReplies());
    await greetingName(page).waitFor();
    await page.getByText("Roblox ready").waitFor();
    await page.screenshot({ path: path.join(ARTIFACTS, "first-frame-after-data.png") });
    for (const id of [...SIDEBAR.slice(1), "home"]) {
      await page.locator(`aside button[data-page="${id}"]`).click();
      await eventually(async () => assert.equal(await currentPage(page), id));
    }
    assert.deepEqual(problems, []);
    await close();
  });

  test("a press on the first frame's sidebar shows its page at once; other presses and keys come once the script has, in order, none lost", async () => {
    // The script is held back as a slow start holds it: the window shows the frame's markup alone.
    const { page, problems, releaseScript, close } = await openPage(shared.browser.browser, shared.server.origin, "/index.html", {
      replies: mainReplies(),
      reducedMotion: "reduce",
      holdScript: true,
    });
    const highlighted = () => page.locator("aside button[aria-current=page]").getAttribute("data-page");
    assert.equal(await currentPage(page), "home");
    for (const id of ["settings", "home", "mods"]) {
      await page.locator(`aside button[data-page="${id}"]`).click();
      assert.equal(await currentPage(page), id, "the page pressed shows before the script has come");
      assert.equal(await highlighted(), id);
    }
    await page.getByRole("button", { name: "Open Roblox" }).click();
    const search = page.getByPlaceholder("Search experiences, or paste a link or place ID…");
    await search.click();
    await search.pressSequentially("1818");
    await search.press("Enter");
    // Once a press waits, a press on the sidebar waits behind it: what was pressed first is done
    // first, on the page it was pressed on.
    await page.locator('aside button[data-page="performance"]').click();
    assert.equal(await currentPage(page), "mods");
    assert.deepEqual(await callsOf(page), [], "no script of the frame has run");

    releaseScript();
    await mainViewTakenOver(page);
    await eventually(async () =>
      assert.deepEqual((await callsOf(page, "launch")).map((call) => call.args), [{ target: null }, { target: "1818" }]),
    );
    await eventually(async () => assert.equal(await currentPage(page), "performance"));
    // The typed place ID was launched, as Enter does; the field is then emptied for the next.
    assert.equal(await search.inputValue(), "");
    await page.locator('aside button[data-page="mods"]').click();
    await eventually(async () => assert.equal(await currentPage(page), "mods"));
    await eventually(async () => assert.ok((await callsOf(page, "mods_overview")).length > 0, "the page the frame showed asks for its data"));
    assert.deepEqual(problems, [], "no mismatch between a page's frame and what the script draws on it");
    await close();
  });

  test("the script takes over a page the frame's sidebar showed in place, unchanged", async () => {
    const { page, problems, releaseScript, close } = await openPage(shared.browser.browser, shared.server.origin, "/index.html", {
      replies: { "*": { hold: true } },
      reducedMotion: "reduce",
      holdScript: true,
    });
    await page.locator('aside button[data-page="mods"]').click();
    assert.equal(await currentPage(page), "mods");
    await page.evaluate(() => document.documentElement.classList.remove("first-frame"));
    const elements = "aside, header, main, [data-current-page] *";
    await page.evaluate((selector) => (window.__firstElements = [...document.querySelectorAll(selector)]), elements);
    const before = await page.screenshot();
    releaseScript();
    await mainViewTakenOver(page);
    // The page's own chunk comes after the frame's script; its part is taken over once it has.
    await eventually(async () => assert.ok((await callsOf(page, "mods_overview")).length === 1));
    const kept = await page.evaluate(
      (selector) => [...document.querySelectorAll(selector)].every((element, i) => element === window.__firstElements[i]),
      elements,
    );
    assert.ok(kept, "the script took over the elements the frame showed instead of drawing new ones");
    assert.ok(before.equals(await page.screenshot()), "the window looks the same once the script has taken over");
    assert.deepEqual(problems, []);
    await close();
  });

  test("the overlay windows' views share the page but not the main view's frame", async () => {
    for (const label of ["crosshair", "panel"]) {
      const { page, close } = await openPage(shared.browser.browser, shared.server.origin, `/index.html?view=${label}`, {
        label,
        holdScript: true,
      });
      assert.equal(await page.locator("#root").innerHTML(), "", label);
      assert.equal(await page.evaluate(() => document.documentElement.classList.contains("overlay-view")), true, label);
      await close();
    }
  });
});

describe("start sequence", () => {
  test("asks for settings, status, profile and the first page at once, applies the accent and greets", async () => {
    const { page, problems, close } = await main();
    await greetingName(page).waitFor();
    const commands = (await callsOf(page)).map((call) => call.command);
    for (const command of ["get_settings", "status", "profile", "initial_page"]) assert.ok(commands.includes(command), command);
    assert.equal(await page.evaluate(() => window.__standIn.listening("navigate")), 1);

    const accent = await page.evaluate(() => document.documentElement.style.getPropertyValue("--accent"));
    assert.equal(accent, settings.accent);
    const buttonBackground = await page.getByRole("button", { name: "Open Roblox" }).evaluate((node) => getComputedStyle(node).backgroundImage);
    assert.match(buttonBackground, /34, 197, 94|0\.723 0\.219 149/, "the call-to-action is drawn from the user's accent");

    // The display name is outside text: it is shown as written, never as markup.
    assert.equal(await page.locator("[data-testid=greeting] b").count(), 0);
    assert.match(await page.getByTestId("greeting").innerText(), /^(Up late|Good morning|Good afternoon|Good evening)\n/);

    await page.getByText("Roblox ready").waitFor();
    await page.getByText(`v${status.ready.version}`).waitFor();
    assert.equal(await currentPage(page), "home");

    await page.waitForTimeout(1000);
    await page.screenshot({ path: path.join(ARTIFACTS, "main-view.png") });
    assert.deepEqual(problems, []);
    await close();
  });

  test("takes the status the program pushes, and asks itself every four seconds while the window shows", async () => {
    // Counted on the page's paused clock, so a busy machine cannot stretch or bunch the ticks.
    const { page, close } = await main();
    await pausePageClock(page);
    await page.reload();
    await letFirstFramePaint(page);
    await page.getByText("Roblox ready").waitFor();
    assert.equal((await callsOf(page, "status")).length, 1);

    // The program tells the frame when the game starts or ends; nothing is asked for it.
    await page.evaluate((running) => window.__standIn.emit("status", running), status.running);
    await page.getByText("Roblox is running").waitFor();
    await page.evaluate((ready) => window.__standIn.emit("status", ready), status.ready);
    await page.getByText("Roblox ready").waitFor();
    assert.equal((await callsOf(page, "status")).length, 1);

    // What changes without the program's telling (a client removed, or one installed) shows at the
    // next ask, within five seconds.
    await page.evaluate((missing) => window.__standIn.setReply("status", { reply: missing }), status.missing);
    await page.clock.runFor(3_900);
    assert.equal((await callsOf(page, "status")).length, 1);
    await page.clock.runFor(200);
    await page.getByText("Roblox not found").waitFor();
    await page.evaluate((ready) => window.__standIn.setReply("status", { reply: ready }), status.ready);
    await page.clock.runFor(4_000);
    await page.getByText("Roblox ready").waitFor();
    const times = (await callsOf(page, "status")).map((call) => call.at);
    assert.deepEqual([times[1] - times[0], times[2] - times[1]], [4_000, 4_000]);
    assert.equal(times.length, 3);

    // Hidden or minimised, the window asks nothing; shown again, it asks at once and then as before.
    const setVisibility = (state) =>
      page.evaluate((value) => {
        Object.defineProperty(document, "visibilityState", { value, configurable: true });
        document.dispatchEvent(new Event("visibilitychange"));
      }, state);
    await setVisibility("hidden");
    await page.clock.runFor(120_000);
    assert.equal((await callsOf(page, "status")).length, 3);
    await setVisibility("visible");
    await page.clock.runFor(4_000);
    const resumed = (await callsOf(page, "status")).map((call) => call.at);
    assert.equal(resumed.length, 5);
    assert.equal(resumed[4] - resumed[3], 4_000);
    await close();
  });

  test("the game-links switch shows what the status says again when Settings opens and when the window comes to the front", async () => {
    // On the page's paused clock, moved on only for the page switches and well short of the poll's
    // four seconds: every ask counted here is one that opening or focusing made.
    const { page, close } = await openPage(shared.browser.browser, shared.server.origin, "/index.html", {
      replies: mainReplies(),
      pausedClock: true,
    });
    const settle = () => page.clock.runFor(500);
    const links = page.getByRole("switch", { name: /^Handle / });
    await page.locator('button[data-page="settings"]').click();
    await settle();
    await eventually(async () => assert.equal(await links.getAttribute("aria-checked"), "true"));

    // Another program takes the game's links while Vask is left on another page.
    await page.locator('button[data-page="home"]').click();
    await settle();
    await page.evaluate((taken) => window.__standIn.setReply("status", { reply: taken }), { ...status.ready, handler: false });
    const asked = (await callsOf(page, "status")).length;
    await page.locator('button[data-page="settings"]').click();
    await settle();
    await eventually(async () => assert.equal(await links.getAttribute("aria-checked"), "false"));
    assert.equal((await callsOf(page, "status")).length, asked + 1, "opening Settings asks once");

    // Taken back from outside while the window was behind another: it shows when it comes to the front.
    await page.evaluate((ready) => window.__standIn.setReply("status", { reply: ready }), status.ready);
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await eventually(async () => assert.equal(await links.getAttribute("aria-checked"), "true"));
    assert.equal((await callsOf(page, "status")).length, asked + 2, "coming to the front asks once");
    await close();
  });

  test("a greeting avatar that fails to load shows the player's letter, as the game cards do", async () => {
    // The test server answers a picture it does not have with the page document, which is no picture.
    const avatar = "https://tr.rbxcdn.com/avatar/150/150/AvatarHeadshot/Png";
    const { page, close } = await main({ profile: { reply: { ...profile, displayName: "Ann", avatar } } });
    await page.getByTestId("greeting").waitFor();
    await page.waitForFunction(() => document.querySelectorAll("[data-testid=greeting] img").length === 0);
    assert.match(await page.getByTestId("greeting").innerText(), /\nAnn\nA$/);
    await close();
  });

  test("nothing is shown when the start calls fail", async () => {
    const { page, problems, close } = await main({
      get_settings: { fail: "no settings" },
      profile: { fail: "offline" },
      initial_page: { fail: "x" },
      status: { fail: "x" },
    });
    await page.getByText("Checking…").waitFor();
    assert.equal(await page.getByTestId("greeting").count(), 0);
    assert.equal(await toast(page).count(), 0);
    assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue("--accent")), "");
    assert.equal(await currentPage(page), "home");
    assert.deepEqual(problems, []);
    await close();
  });
});

describe("first page and navigate", () => {
  for (const [reply, expected] of [
    ["mods", "mods"],
    ["Mods", "home"],
    ["foo", "home"],
    [null, "home"],
  ]) {
    test(`initial_page ${JSON.stringify(reply)} starts on ${expected}`, async () => {
      const { page, close } = await main({ initial_page: { reply } });
      await greetingName(page).waitFor();
      // The switch animates out of Home first, which a busy machine can stretch past any fixed wait;
      // a reply that names no page is given time to (wrongly) switch.
      if (expected === "home") await page.waitForTimeout(400);
      else await page.locator(`[data-current-page="${expected}"]`).waitFor();
      assert.equal(await currentPage(page), expected);
      await close();
    });
  }

  test('"navigate" switches only to an exact page id', async () => {
    const { page, close } = await main();
    await page.getByText("Roblox ready").waitFor();
    await page.evaluate(() => window.__standIn.emit("navigate", "Settings"));
    await page.waitForTimeout(400);
    assert.equal(await currentPage(page), "home");
    await page.evaluate(() => window.__standIn.emit("navigate", "settings"));
    await page.locator('[data-current-page="settings"]').waitFor();
    assert.equal(await page.locator('button[data-page="settings"]').getAttribute("aria-current"), "page");
    await close();
  });
});

describe("sidebar", () => {
  test("a click shows the page and moves the highlight", async () => {
    const { page, close } = await main();
    await page.getByText("Roblox ready").waitFor();
    for (const id of ["mods", "performance", "overlay", "account", "settings", "home"]) {
      await page.locator(`button[data-page="${id}"]`).click();
      await page.locator(`[data-current-page="${id}"]`).waitFor();
      assert.equal(await page.locator('button[aria-current="page"]').getAttribute("data-page"), id);
    }
    await page.waitForTimeout(400);
    assert.equal(await page.locator("[data-current-page]").count(), 1, "one page at a time");
    await close();
  });

  test("Home comes with the page's own scripts, the other pages once it has drawn, and a switch fetches nothing", async () => {
    const { page, close } = await main();
    const scripts = [];
    page.on("request", (request) => {
      if (request.resourceType() === "script") scripts.push(new URL(request.url()).pathname);
    });
    await page.reload();
    await page.getByTestId("home-page").waitFor();
    const others = ["Mods", "Performance", "Overlay", "Account", "Settings"];
    await eventually(() => {
      for (const name of others) assert.ok(scripts.some((script) => script.startsWith(`/assets/${name}Page-`)), `${name} fetched`);
    });
    assert.match(scripts[0], /^\/assets\/index-/, "the first script is the page's own");
    assert.ok(!scripts.some((script) => script.includes("HomePage")), "Home has no chunk of its own");

    const fetched = scripts.length;
    for (const id of ["mods", "performance", "overlay", "account", "settings", "home"]) {
      await page.locator(`button[data-page="${id}"]`).click();
      await page.locator(`[data-current-page="${id}"] > *`).first().waitFor();
    }
    assert.deepEqual(scripts.slice(fetched), [], "nothing fetched on a switch");
    await close();
  });

  test("a page opened after another was scrolled starts at its top", async () => {
    const { page, close } = await openPage(shared.browser.browser, shared.server.origin, "/index.html", {
      replies: mainReplies({
        home: { reply: homeFull },
        discover: { reply: discoverRows },
        mods_overview: { reply: overview },
        skybox_presets: { reply: skyPresets },
        cursor_presets: { reply: cursorPresets },
      }),
      pausedClock: true,
    });
    const area = page.locator("main");
    const scrolled = () => area.evaluate((node) => node.scrollTop);
    await page.getByTestId("home-page").waitFor();
    const filled = { home: "[data-testid=hero]", mods: "[data-mod]" };
    for (const [from, to] of [
      ["home", "mods"],
      ["mods", "home"],
    ]) {
      await page.locator(`[data-current-page="${from}"] ${filled[from]}`).first().waitFor();
      await area.evaluate((node) => node.scrollTo(0, node.scrollHeight));
      assert.ok((await scrolled()) > 200, `${from} is scrolled down`);
      await page.locator(`button[data-page="${to}"]`).click();
      // The old page fades out before the new one comes in, on the page's paused clock.
      for (let step = 0; step < 40 && (await page.locator(`[data-current-page="${to}"]`).count()) === 0; step += 1) {
        await page.clock.runFor(50);
      }
      await page.locator(`[data-current-page="${to}"]`).waitFor();
      assert.equal(await scrolled(), 0, `${to} opens at its top`);
    }
    await close();
  });

  // WebKit holds on to every element a Web Animation has run on, with all below it: a page left
  // with one would stay in memory for good.
  test("a switch fades the pages out and in through their inline styles, with no Web Animation", async () => {
    // Sampled frame by frame on the page's paused clock: a busy machine that draws a frame late
    // would otherwise skip every step between the first look and the last.
    const { page, close } = await openPage(shared.browser.browser, shared.server.origin, "/index.html", {
      replies: mainReplies(),
      pausedClock: true,
    });
    await page.getByText("Roblox ready").waitFor();
    await page.clock.runFor(400);
    await page.evaluate(() => {
      const seen = (window.__fades = { home: [], mods: [], animations: 0 });
      const sample = () => {
        for (const element of document.querySelectorAll("[data-current-page]")) {
          seen[element.getAttribute("data-current-page")]?.push(element.style.opacity);
        }
        // CSS transitions and keyframes are let go of with their elements.
        const scripted = document.getAnimations().filter((a) => !(a instanceof CSSTransition) && !(a instanceof CSSAnimation));
        seen.animations = Math.max(seen.animations, scripted.length);
        if (seen.mods.length < 40) requestAnimationFrame(sample);
      };
      requestAnimationFrame(sample);
    });
    await page.locator('button[data-page="mods"]').click();
    for (let frame = 0; frame < 80 && (await page.evaluate(() => window.__fades.mods.length)) < 40; frame += 1) {
      await page.clock.runFor(16);
    }
    const fades = await page.evaluate(() => window.__fades);
    assert.equal(fades.mods.length, 40, "the Mods page was drawn for forty frames");
    const between = (values) => values.some((value) => value !== "" && Number(value) > 0 && Number(value) < 1);
    assert.ok(between(fades.home), `Home fades out step by step: ${fades.home.join(" ")}`);
    assert.ok(between(fades.mods), `Mods fades in step by step: ${fades.mods.join(" ")}`);
    assert.equal(fades.animations, 0, "no Web Animation ran");
    await close();
  });
});

describe("pictures", () => {
  test("a page's pictures let go of their addresses when it is left, keep them while it is drawn anew, and come back with it", async () => {
    const { page, close } = await main({
      home: { reply: homeFull },
      discover: { reply: discoverRows },
      toggle_favourite: { reply: true },
    });
    const pictures = '[data-current-page="home"] img';
    const shown = () =>
      page.evaluate((selector) => [...document.querySelectorAll(selector)].every((image) => image.complete && image.naturalWidth > 0), pictures);
    await page.locator('section[aria-label="Jump back in"] [data-testid=game-tile] img').first().waitFor();
    await eventually(async () => assert.ok(await shown()));
    const kept = await page.evaluate((selector) => {
      window.__kept = [...document.querySelectorAll(selector)];
      return window.__kept.length;
    }, pictures);
    assert.ok(kept >= homeFull.games.length, `the home page shows its pictures (${kept})`);
    const named = () => page.evaluate(() => window.__kept.filter((image) => image.getAttribute("src")).length);

    // A favourite reloads home and draws its tiles anew: the same elements keep their pictures.
    const homeCalls = (await callsOf(page, "home")).length;
    await page
      .locator(`section[aria-label="Jump back in"] [data-universe="${playedGames[1].universeId}"]`)
      .getByRole("button", { name: "Add favourite" })
      .click();
    await eventually(async () => assert.equal((await callsOf(page, "home")).length, homeCalls + 1));
    await page.waitForTimeout(200);
    assert.equal(await named(), kept);

    await page.locator('button[data-page="settings"]').click();
    await page.locator('[data-current-page="settings"]').waitFor();
    await eventually(async () => assert.equal(await page.evaluate(() => window.__kept.filter((image) => image.isConnected).length), 0));
    assert.equal(await named(), 0, "the elements of the page left behind name no picture");

    await page.locator('button[data-page="home"]').click();
    await page.locator('section[aria-label="Jump back in"] [data-testid=game-tile] img').first().waitFor();
    await eventually(async () => assert.ok(await shown()));
    assert.ok((await page.locator(pictures).count()) >= kept);
    await close();
  });
});

describe("page area", () => {
  test("a page that cannot draw a reply shows why in its place, and the frame stays usable", async () => {
    // `games` should be a list; a reply of another shape makes the home page fail while drawing.
    const { page, close } = await main({ home: { reply: { games: 7, sessions: [], totalPlaytime: 0, totalSessions: 0 } } });
    const failure = page.locator('[data-current-page="home"]').getByTestId("page-error");
    await failure.waitFor();
    assert.match(await failure.innerText(), /This page ran into a problem/);
    await page.getByText("Roblox ready").waitFor();

    // "Try again" draws the page anew, which asks for its data again.
    const asked = (await callsOf(page, "home")).length;
    await page.evaluate(() => window.__standIn.setReply("home", { reply: { games: [], sessions: [], totalPlaytime: 0, totalSessions: 0 } }));
    await failure.getByRole("button", { name: "Try again" }).click();
    await page.getByText("Nothing played yet").waitFor();
    assert.ok((await callsOf(page, "home")).length > asked);

    // The sidebar and the search palette still work.
    await page.evaluate(() => window.__standIn.setReply("home", { reply: "nonsense" }));
    await page.locator('button[data-page="settings"]').click();
    await page.locator('[data-current-page="settings"]').waitFor();
    await page.locator('button[data-page="home"]').click();
    await page.locator('[data-current-page="home"]').getByTestId("page-error").waitFor();
    const input = page.getByRole("combobox", { name: "Search experiences, or paste a link or place ID" });
    await input.fill("123");
    await input.press("Enter");
    assert.deepEqual((await callsOf(page, "launch")).at(-1).args, { target: "123" });
    await close();
  });

  test("the search field is a combobox that points at its list and at the chosen entry", async () => {
    const { page, close } = await main();
    const input = page.getByRole("combobox", { name: "Search experiences, or paste a link or place ID" });
    assert.equal(await input.getAttribute("aria-expanded"), "false");
    await input.fill("ga");
    await page.getByRole("option").first().waitFor();
    assert.equal(await input.getAttribute("aria-expanded"), "true");
    const list = page.getByRole("listbox");
    assert.equal(await input.getAttribute("aria-controls"), await list.getAttribute("id"));
    await input.press("ArrowDown");
    const chosen = await input.getAttribute("aria-activedescendant");
    assert.equal(await page.locator(`[id="${chosen}"]`).getAttribute("aria-selected"), "true");
    assert.equal(chosen, await page.getByRole("option").nth(1).getAttribute("id"));
    await close();
  });
});

describe("status card", () => {
  test("before the first reply: checking, a neutral dot, a waiting Open Roblox that still launches without a target", async () => {
    const { page, close } = await main({ status: { hold: true } });
    await page.getByText("Checking…").waitFor();
    // What is not known yet reads as such: neither the accent of a client found nor a ready button.
    assert.equal(await page.locator("[data-tone]").getAttribute("data-tone"), "checking");
    const open = page.getByRole("button", { name: "Open Roblox" });
    assert.equal(await open.getAttribute("aria-busy"), "true");
    assert.equal(await open.evaluate((node) => getComputedStyle(node).opacity), "0.4");
    assert.equal(await open.isEnabled(), true);
    await open.click();
    await toast(page).getByText("Launching Roblox…", { exact: true }).waitFor();
    assert.deepEqual((await callsOf(page, "launch")).map((call) => call.args), [{ target: null }]);
    assert.equal(await toast(page).getAttribute("data-bad"), "false");
    await close();
  });

  for (const [name, reply, text, tone, enabled] of [
    ["ready", status.ready, "Roblox ready", "ready", true],
    ["running", status.running, "Roblox is running", "running", true],
    ["running without an installation", status.missingButRunning, "Roblox not found", "running", false],
    ["not installed", status.missing, "Roblox not found", "missing", false],
    // A Windows client with nothing to run it is not ready; pressed, the launch says why.
    ["installed without Wine", status.wineMissing, "Wine not found", "missing", true],
  ]) {
    test(`${name}: "${text}"`, async () => {
      const { page, close } = await main({ status: { hold: true } });
      await page.getByText("Checking…").waitFor();
      await page.evaluate((value) => window.__standIn.release("status", { reply: value }), reply);
      await page.getByTestId("status-card").getByText(text, { exact: true }).waitFor();
      assert.equal(await page.locator("[data-tone]").getAttribute("data-tone"), tone);
      assert.equal(await page.getByRole("button", { name: "Open Roblox" }).isEnabled(), enabled);
      assert.equal(await page.getByText(/^v0\.655/).count(), reply.version ? 1 : 0);
      await close();
    });
  }
});

describe("a game link that failed", () => {
  const words =
    "Couldn't start Roblox: Wine was not found (the game client is a Windows program and runs through Wine). Install Wine, or put it on the PATH, and try again";

  test("the window opened for the message keeps it until the player dismisses it", async () => {
    // Counted on the page's paused clock: only the player's press takes the message away.
    const { page, problems, close } = await main();
    await pausePageClock(page);
    await page.reload();
    await letFirstFramePaint(page);
    await page.getByText("Roblox ready").waitFor();
    await page.waitForFunction(() => window.__standIn.listening("launch-failed") > 0);
    await page.evaluate((message) => window.__standIn.emit("launch-failed", message), words);
    const notice = page.getByTestId("link-failure");
    await notice.waitFor();
    assert.equal(await notice.getAttribute("role"), "alert");
    assert.equal(await page.getByTestId("link-failure-message").textContent(), words);
    assert.equal(await toast(page).count(), 0, "the message is not a toast that goes by itself");

    await page.clock.runFor(20_000);
    assert.equal(await notice.isVisible(), true, "still on screen 20 s later");
    // A toast of the window's own comes and goes beside it.
    await page.getByRole("button", { name: "Open Roblox" }).click();
    await toast(page).getByText("Launching Roblox…", { exact: true }).waitFor();
    await page.clock.runFor(4_000);
    for (let step = 0; step < 12 && (await toast(page).count()) > 0; step += 1) {
      await page.clock.runFor(50);
      await page.waitForTimeout(20);
    }
    assert.equal(await toast(page).count(), 0);
    assert.equal(await page.getByTestId("link-failure-message").textContent(), words);
    await page.screenshot({ path: path.join(ARTIFACTS, "link-failed.png") });

    await notice.getByRole("button", { name: "Dismiss" }).click();
    await eventually(async () => assert.equal(await notice.count(), 0));
    assert.deepEqual(problems, []);
    await close();
  });
});

describe("a change of Vask's files that couldn't be finished", () => {
  const kept =
    "An earlier change of Vask's files was left unfinished, and finishing it failed: the disk is full. Free some space on it and try again. Nothing of it was removed: it is kept in /home/player/.local/share/Vask/change-1765000000000000000-4120, and Vask tries again at its next start.";
  const unreadable =
    "An earlier change of Vask's files was left unfinished, and its list of moves can't be read, so it is left as it is in /home/player/.local/share/Vask/change-1765000000000000001-4120: whatever is missing from the data folder is in there. Move what you miss from there back into /home/player/.local/share/Vask, then delete that folder.";
  const shown = (page) => page.getByTestId("data-problem-message").allTextContents();

  test("the window says what the start found for as long as it waits, until the player dismisses it", async () => {
    // Counted on the page's paused clock: the status polls go on, and only the player's press, or
    // the change finished, takes the message away.
    const { page, problems, close } = await main({ status: { reply: { ...status.ready, dataProblems: [kept] } } });
    await pausePageClock(page);
    await page.reload();
    await letFirstFramePaint(page);
    await page.getByText("Roblox ready").waitFor();
    const notice = page.getByTestId("data-problem");
    await notice.waitFor();
    assert.equal(await notice.getAttribute("role"), "alert");
    assert.deepEqual(await shown(page), [kept]);
    assert.equal(await toast(page).count(), 0, "the message is not a toast that goes by itself");
    await page.clock.runFor(20_000);
    assert.deepEqual(await shown(page), [kept], "still on screen 20 s later, through five polls");
    await page.screenshot({ path: path.join(ARTIFACTS, "data-problem.png") });

    await notice.getByRole("button", { name: "Dismiss" }).click();
    await eventually(async () => assert.equal(await notice.count(), 0));
    await page.clock.runFor(8_000);
    assert.equal(await notice.count(), 0, "a dismissed message stays away while the status repeats it");

    // Another change found since is said; the one dismissed is not said again.
    await page.evaluate((value) => window.__standIn.setReply("status", { reply: value }), { ...status.ready, dataProblems: [kept, unreadable] });
    await page.clock.runFor(4_000);
    await eventually(async () => assert.deepEqual(await shown(page), [unreadable]));
    // Finished (or put away by the player): the status no longer says it, and neither does the window.
    await page.evaluate((value) => window.__standIn.setReply("status", { reply: value }), { ...status.ready, dataProblems: [] });
    await page.clock.runFor(4_000);
    await eventually(async () => assert.equal(await notice.count(), 0));
    assert.deepEqual(problems, []);
    await close();
  });
});

describe("theme", () => {
  test("the default accent stands until settings arrive; text is selectable only in fields", async () => {
    const { page, close } = await main({ get_settings: { hold: true } });
    await page.getByText("Roblox ready").waitFor();
    const looks = await page.evaluate(() => {
      const probe = document.createElement("div");
      probe.className = "bg-accent";
      document.body.append(probe);
      const input = document.querySelector("input");
      return {
        accent: getComputedStyle(probe).backgroundColor,
        body: getComputedStyle(document.body).userSelect,
        text: getComputedStyle(document.querySelector("aside span")).userSelect,
        input: getComputedStyle(input).userSelect,
      };
    });
    assert.deepEqual(looks, { accent: "rgb(139, 92, 246)", body: "none", text: "none", input: "text" });
    await page.evaluate((value) => window.__standIn.release("get_settings", { reply: value }), settings);
    await page.waitForFunction(() => document.documentElement.style.getPropertyValue("--accent") !== "");
    await close();
  });

  test("with reduced motion, the shimmer, the zoom and the progress bar end at once", async () => {
    const opened = await openPage(shared.browser.browser, shared.server.origin, "/index.html", { replies: mainReplies(), reducedMotion: "reduce" });
    await opened.page.getByText("Roblox ready").waitFor();
    const durations = await opened.page.evaluate(() =>
      ["skeleton", "kenburns", "dot-fill"].map((name) => {
        const probe = document.createElement("div");
        probe.className = name;
        document.body.append(probe);
        return getComputedStyle(probe).animationDuration;
      }),
    );
    assert.deepEqual(durations, ["1e-05s", "1e-05s", "1e-05s"]);
    await opened.close();

    const normal = await main();
    await normal.page.getByText("Roblox ready").waitFor();
    const skeleton = await normal.page.evaluate(() => {
      const probe = document.createElement("div");
      probe.className = "skeleton";
      document.body.append(probe);
      return getComputedStyle(probe).animationDuration;
    });
    assert.equal(skeleton, "1.6s");
    await normal.close();
  });
});

describe("window buttons, drag regions and views", () => {
  test("the buttons send the window commands for this window", async () => {
    const { page, close } = await main();
    for (const name of ["Minimise", "Maximise", "Close"]) await page.getByRole("button", { name }).click();
    const sent = (await callsOf(page)).filter((call) => call.command.startsWith("plugin:window|"));
    assert.deepEqual(sent, [
      { command: "plugin:window|minimize", args: { label: "main" }, at: sent[0].at },
      { command: "plugin:window|toggle_maximize", args: { label: "main" }, at: sent[1].at },
      { command: "plugin:window|close", args: { label: "main" }, at: sent[2].at },
    ]);
    assert.equal(await page.locator("header[data-drag-region=true]").count(), 1);
    assert.equal(await page.locator("aside > [data-drag-region=true]").count(), 1);

    // A press on the product name, the greeting or the header's bare area lands on a drag region.
    await page.getByTestId("greeting").waitFor();
    const pressedOn = async (locator) => {
      const box = await locator.boundingBox();
      return page.evaluate(
        ([x, y]) => document.elementFromPoint(x, y)?.getAttribute("data-drag-region") ?? "none",
        [box.x + box.width / 2, box.y + box.height / 2],
      );
    };
    assert.equal(await pressedOn(page.locator("aside span", { hasText: "VASK" })), "true");
    assert.equal(await pressedOn(greetingName(page)), "true");
    assert.equal(await pressedOn(page.getByRole("button", { name: "Minimise" })), "none");
    await close();
  });

  test("the main view has the base colour and the grain; any other view value is transparent", async () => {
    const background = (page) =>
      page.evaluate(() => ({
        body: getComputedStyle(document.body).backgroundColor,
        grain: getComputedStyle(document.body, "::before").display,
        overlay: document.documentElement.classList.contains("overlay-view"),
      }));
    const plain = await main();
    await plain.page.getByText("Roblox ready").waitFor();
    await plain.page.waitForFunction(() => !document.documentElement.classList.contains("first-frame"));
    assert.deepEqual(await background(plain.page), { body: "rgb(9, 9, 12)", grain: "block", overlay: false });
    await plain.close();

    const other = await main({}, "/index.html?view=other");
    await other.page.getByText("Roblox ready").waitFor();
    assert.deepEqual(await background(other.page), { body: "rgba(0, 0, 0, 0)", grain: "none", overlay: true });
    await other.close();
  });
});
