// Page tests of the home page on the stand-in bridge.
import assert from "node:assert/strict";
import { test } from "node:test";
import { status } from "./fixtures.mjs";
import { callsOf, eventually, screenshot, useBrowser } from "./pageKit.mjs";
import { expectToast } from "./wait.mjs";
import {
  discoverRows,
  homeEmpty,
  homeFull,
  homeOffline,
  homeOneGame,
  homeOnlyFavourites,
  playedGames,
  profileFull,
} from "./pageFixtures.mjs";

const kit = useBrowser();

// Lets the page switch finish under the paused clock: its animations need frames and real time.
async function settle(page) {
  for (let step = 0; step < 20; step += 1) {
    await page.clock.runFor(50);
    await page.waitForTimeout(20);
  }
}

// A reply is drawn, and the count-up it starts is begun, in real time, which a busy machine can
// stretch past a settling's few frames of the paused clock: the clock is moved on until the total
// reads `total`, and then settled, so what else the reply changes comes too.
async function settleUntilTotal(page, total) {
  const reads = () => page.getByTestId("playtime-total").textContent();
  for (let step = 0; step < 500 && (await reads()) !== total; step += 1) {
    await page.clock.runFor(50);
    await page.waitForTimeout(20);
  }
  assert.equal(await reads(), total);
  await settle(page);
}

const full = { home: { reply: homeFull }, discover: { reply: discoverRows }, toggle_favourite: { reply: true } };

const row = (page, title) => page.locator(`section[aria-label="${title}"]`);
const rowTitles = (page) => page.locator("[data-testid=game-row] h2").allTextContents();

test("a failed home leaves its placeholders standing still until the next reload asks again", async () => {
  const { page, close } = await kit.open("home", { home: { fail: "Command home not found" }, discover: { hold: true } }, { clock: true });
  try {
    const states = () => page.locator("[data-skeleton]").evaluateAll((nodes) => [...new Set(nodes.map((node) => node.dataset.skeleton))]);
    const heroState = () => page.getByTestId("hero-placeholder").getAttribute("data-skeleton");
    await eventually(async () => assert.equal(await heroState(), "still"));
    // The chart row still waits for its own reply.
    assert.deepEqual(await states(), ["still", "waiting"]);
    assert.equal(
      await page.getByTestId("hero-placeholder").evaluate((node) => getComputedStyle(node).animationName),
      "none",
      "a placeholder whose data are not coming does not shimmer",
    );
    await page.evaluate(() => window.__standIn.release("discover", { fail: "offline" }));
    await eventually(async () => assert.deepEqual(await states(), ["still"]));

    await page.evaluate(() => window.__standIn.setReply("home", { hold: true }));
    await page.clock.runFor(30_000);
    await eventually(async () => assert.equal(await heroState(), "waiting"));
    await page.evaluate((home) => window.__standIn.release("home", { reply: home }), homeFull);
    await page.getByTestId("hero").waitFor();
    assert.equal(await page.locator("[data-skeleton]").count(), 0);
  } finally {
    await close();
  }
});

test("with no client, or no Wine to run it, Home says so and where Vask looked", async () => {
  const [local, programs] = status.missingInLocalAppData.searched;
  const cases = [
    [
      "LOCALAPPDATA set",
      status.missingInLocalAppData,
      `Roblox wasn't found in ${local} or ${programs}. Download it from roblox.com and install it with Wine. ` +
        "To look elsewhere, start Vask with LOCALAPPDATA set to the folder that holds Roblox/Versions.",
    ],
    [
      "the Wine prefix",
      status.missing,
      "Roblox wasn't found in the Wine prefix /home/player/.wine. Download it from roblox.com and install it there with Wine. " +
        "To use another prefix, start Vask with WINEPREFIX set to it.",
    ],
    [
      "Wine missing",
      status.wineMissing,
      "Roblox is a Windows program and runs through Wine, which wasn't found on this computer. Install Wine to play.",
    ],
    ["ready", status.ready, null],
  ];
  const { page, close } = await kit.open("home", { home: { reply: homeEmpty }, discover: { reply: discoverRows }, status: { hold: true } });
  try {
    await page.getByText("Nothing played yet").waitFor();
    assert.equal(await page.getByTestId("client-problem").count(), 0, "nothing is said before the status is known");
    for (const [what, reply, words] of cases) {
      await page.evaluate((value) => window.__standIn.emit("status", value), reply);
      if (words === null) {
        await eventually(async () => assert.equal(await page.getByTestId("client-problem").count(), 0, what));
      } else {
        await eventually(async () => assert.equal(await page.getByTestId("client-problem").textContent(), words, what));
      }
      if (what === "the Wine prefix") await screenshot(page, "home-no-client");
    }
  } finally {
    await close();
  }
});

test("an empty home shows the empty carousel, the chart rows, zero totals and the empty sessions text", async () => {
  const { page, problems, close } = await kit.open("home", { home: { reply: homeEmpty }, discover: { reply: discoverRows } });
  try {
    await page.getByText("Nothing played yet").waitFor();
    await page.getByText("Search for a game above, or pick one from the charts below.").waitFor();
    // Nothing played: no "Jump back in" row at all.
    await eventually(async () => assert.deepEqual(await rowTitles(page), ["Top Trending", "Playing Now"]));
    await page.getByText("Nothing yet. Sessions are read from Roblox's log files.").waitFor();
    assert.equal(await page.getByTestId("playtime-total").textContent(), "under 1m");
    assert.equal(await page.getByTestId("playtime-games").textContent(), "0 games");
    assert.equal(await page.getByTestId("playtime-sessions").textContent(), "0 sessions");
    await screenshot(page, "home-empty");
    assert.deepEqual(problems, []);
  } finally {
    await close();
  }
});

test("with every web command failing: one quiet line, one name per game, and the slide's letter clear of its title", async () => {
  const { page, problems, close } = await kit.open(
    "home",
    { home: { reply: homeOffline }, discover: { reply: [] }, profile: { reply: null } },
    { clock: true },
  );
  try {
    const line = page.getByRole("status").filter({ hasText: "Game names and pictures couldn't be fetched from Roblox." });
    await line.waitFor();
    assert.equal(await page.getByTestId("fetch-failed").count(), 1, "one line, not one per game");
    assert.equal(await page.locator("[data-toast]").count(), 0);

    // Tiles and sessions name each game alike.
    const names = homeOffline.games.map((game) => `Universe ${game.universeId}`);
    await eventually(async () => assert.deepEqual(await row(page, "Jump back in").getByTestId("tile-name").allTextContents(), names));
    const sessionNames = homeOffline.sessions.map((session) => `Universe ${session.universeId}`);
    assert.deepEqual(await page.getByTestId("session-name").allTextContents(), sessionNames);

    // The slide without a picture: its "?" stands clear of the game's title.
    assert.equal(await page.getByTestId("slide-name").textContent(), names[0]);
    await settle(page);
    const hero = await page.getByTestId("hero").boundingBox();
    const title = await page.getByTestId("slide-name").boundingBox();
    const letter = await page.getByTestId("hero").getByText("?", { exact: true }).boundingBox();
    // Boxes that meet within a pixel (the title's width is fractional) do not overlap on screen.
    const apart = letter.x + 1 >= title.x + title.width || letter.x + letter.width <= title.x + 1 || letter.y + 1 >= title.y + title.height || letter.y + letter.height <= title.y + 1;
    assert.ok(apart, `letter ${JSON.stringify(letter)} overlaps title ${JSON.stringify(title)}`);
    const middle = letter.x + letter.width / 2;
    assert.ok(middle > title.x + title.width && middle < hero.x + hero.width, "the letter stands in the slide, right of the title");
    await screenshot(page, "home-offline");
    assert.deepEqual(problems, []);
  } finally {
    await close();
  }
});

test("nothing played and no charts: the empty carousel points only at the search", async () => {
  const { page, close } = await kit.open("home", { home: { reply: homeEmpty }, discover: { reply: [] }, profile: { reply: null } });
  try {
    await page.getByText("Nothing played yet").waitFor();
    await page.getByText("Search for a game above, or paste a link or place ID.").waitFor();
    assert.equal(await page.getByText(/charts/).count(), 0);
    assert.deepEqual(await rowTitles(page), []);
    // Nothing needed fetching, so nothing failed to be.
    assert.equal(await page.getByTestId("fetch-failed").count(), 0);
  } finally {
    await close();
  }
});

test("before the replies the page shows its placeholders; a failed discover removes the chart placeholder row", async () => {
  const { page, close } = await kit.open("home", { home: { hold: true }, discover: { hold: true } });
  try {
    await page.getByTestId("hero-placeholder").waitFor();
    assert.equal(await page.getByTestId("placeholder-tile").count(), 14);
    assert.deepEqual(await rowTitles(page), ["Jump back in", "Top Trending"]);
    assert.equal(await page.getByTestId("row-count").count(), 0);
    assert.equal(await page.getByTestId("playtime-total").textContent(), "–");
    await page.evaluate(() => window.__standIn.release("discover", { fail: "offline" }));
    await eventually(async () => assert.deepEqual(await rowTitles(page), ["Jump back in"]));
    await page.evaluate((home) => window.__standIn.release("home", { reply: home }), homeFull);
    await page.getByTestId("hero").waitFor();
    assert.equal(await page.getByTestId("placeholder-tile").count(), 0);
  } finally {
    await close();
  }
});

test("a full home shows the carousel, the rows with counts, the profile, totals and sessions", async () => {
  // The paused clock keeps the first slide in place however long a busy machine takes to look.
  const { page, problems, close } = await kit.open("home", full, { clock: true });
  try {
    await page.getByTestId("hero").waitFor();
    assert.equal(await page.getByTestId("slide-name").textContent(), "Skyline Parkour");
    await page.getByText("Last played").waitFor();
    // The first line longer than 12 characters; the emoji-only line is skipped.
    assert.equal(
      await page.getByTestId("slide-description").textContent(),
      "Run across a city of glass towers, chain wall-jumps and beat your friends' times.",
    );
    await page.getByText("1 session", { exact: true }).waitFor();
    await page.getByText("by Lumen Works").waitFor();
    // The first five played games have a dot each.
    assert.equal(await page.getByRole("button", { name: /^Show / }).count(), 5);

    await eventually(async () => assert.deepEqual(await rowTitles(page), ["Jump back in", "Favourites", "Top Trending", "Playing Now"]));
    assert.equal(await row(page, "Jump back in").getByTestId("row-count").textContent(), "7");
    assert.equal(await row(page, "Jump back in").getByTestId("game-tile").count(), 7);
    assert.equal(await row(page, "Favourites").getByTestId("row-count").textContent(), "3");
    assert.equal(await row(page, "Top Trending").getByTestId("row-count").count(), 0);
    // Captions: played games, a never-played favourite, chart cards with and without a rating.
    const harbour = row(page, "Jump back in").locator(`[data-universe="${playedGames[1].universeId}"]`);
    assert.equal(await harbour.getByTestId("tile-meta").textContent(), "2h · 5h ago");
    const castle = row(page, "Favourites").locator("[data-testid=game-tile]").last();
    assert.equal(await castle.getByTestId("tile-meta").textContent(), "Brightkeep");
    const trending = row(page, "Top Trending").getByTestId("tile-meta");
    assert.equal(await trending.nth(0).textContent(), "91%48K");
    assert.equal(await trending.nth(2).textContent(), "10K");
    assert.equal(await trending.nth(3).textContent(), "94%1.2M");
    // A chart game that is a favourite at home has a filled star.
    const delvers = row(page, "Playing Now").getByTestId("game-tile").first();
    assert.equal(await delvers.getByRole("button", { name: "Remove favourite" }).count(), 1);

    const card = page.getByTestId("profile-card");
    await card.getByText("Nova", { exact: true }).waitFor();
    await card.getByText("@nova_runs").waitFor();
    await card.getByText("Offline").waitFor();
    assert.equal(await card.locator("[title='Not playing']").count(), 1);
    assert.equal(await card.getByLabel("Verified").count(), 1);
    for (const figure of ["184", "12K", "96"]) await card.getByText(figure, { exact: true }).waitFor();

    // The total counts up over 0.9 s of the page's clock, well inside the first slide's 7 s.
    await page.clock.runFor(1000);
    await eventually(async () => assert.equal(await page.getByTestId("playtime-total").textContent(), "35h"));
    assert.equal(await page.getByTestId("playtime-games").textContent(), "7 games");
    assert.equal(await page.getByTestId("playtime-sessions").textContent(), "27 sessions");

    const sessions = page.getByTestId("session-row");
    assert.equal(await sessions.count(), 6);
    assert.match(await sessions.nth(0).textContent(), /^Skyline Parkour25m · 1h ago$/);
    // A session without a name of its own is called as its game is.
    assert.match(await sessions.nth(5).textContent(), new RegExp(`^${playedGames[5].name}`));

    await settle(page);
    assert.equal(await page.getByTestId("hero").getAttribute("data-slide"), "0");
    await screenshot(page, "home-full");
    assert.deepEqual(problems, []);
  } finally {
    await close();
  }
});

test("with nothing played, the carousel keeps the placeholder's place and the row of played games goes", async () => {
  const { page, close } = await kit.open("home", { home: { hold: true }, discover: { hold: true } });
  try {
    const heroBox = () =>
      page.evaluate(() => {
        const box = document.querySelector("[data-testid=hero-placeholder], [data-testid=hero]").getBoundingClientRect();
        return [box.x, box.y, box.width, box.height];
      });
    await page.getByTestId("hero-placeholder").waitFor();
    const before = await heroBox();
    assert.deepEqual(await rowTitles(page), ["Jump back in", "Top Trending"]);
    await page.evaluate(([home, rows]) => {
      window.__standIn.release("home", { reply: home });
      window.__standIn.release("discover", { reply: rows });
    }, [homeEmpty, []]);
    await page.getByText("Nothing played yet").waitFor();
    await eventually(async () => assert.deepEqual(await rowTitles(page), []));
    assert.deepEqual(await heroBox(), before);
  } finally {
    await close();
  }
});

test("only never-played favourites: empty carousel, no Jump back in, captions from creators", async () => {
  const { page, close } = await kit.open("home", { home: { reply: homeOnlyFavourites }, discover: { reply: [] } });
  try {
    await page.getByText("Nothing played yet").waitFor();
    await eventually(async () => assert.deepEqual(await rowTitles(page), ["Favourites"]));
    const metas = await row(page, "Favourites").getByTestId("tile-meta").allTextContents();
    assert.deepEqual(metas, ["Brightkeep", "Not played yet"]);
    const names = await row(page, "Favourites").getByTestId("tile-name").allTextContents();
    assert.equal(names[1], `Universe ${homeOnlyFavourites.games[1].universeId}`);
    // No name and no picture: the placeholder letter is "?".
    await row(page, "Favourites").getByText("?", { exact: true }).waitFor();
  } finally {
    await close();
  }
});

test("a star flips at once, enters the Favourites row, and a success reloads home", async () => {
  const { page, close } = await kit.open("home", { ...full, toggle_favourite: { hold: true } });
  try {
    const tile = row(page, "Jump back in").locator(`[data-universe="${playedGames[1].universeId}"]`);
    await tile.waitFor();
    const homeCalls = (await callsOf(page, "home")).length;
    await tile.getByRole("button", { name: "Add favourite" }).click();
    // Flipped before the command answers.
    await tile.getByRole("button", { name: "Remove favourite" }).waitFor();
    assert.equal(await row(page, "Favourites").getByTestId("row-count").textContent(), "4");
    assert.deepEqual(
      (await callsOf(page, "toggle_favourite")).map((call) => call.args),
      [{ universeId: playedGames[1].universeId }],
    );
    // The star did not start the game.
    assert.equal((await callsOf(page, "launch")).length, 0);
    await page.evaluate(() => window.__standIn.release("toggle_favourite", { reply: true }));
    await eventually(async () => assert.equal((await callsOf(page, "home")).length, homeCalls + 1));
    // The reload brings back the stored state (the fixture still says not a favourite).
    await tile.getByRole("button", { name: "Add favourite" }).waitFor();
  } finally {
    await close();
  }
});

test("a refused toggle is told as it is worded and the stored star comes back", async () => {
  const refusal = "Vask keeps at most 5,000 favourite games, not 5,001: remove 1 of them from your favourites.";
  const { page, close } = await kit.open("home", { ...full, toggle_favourite: { fail: refusal } });
  try {
    const tile = row(page, "Jump back in").locator(`[data-universe="${playedGames[0].universeId}"]`);
    await tile.getByRole("button", { name: "Remove favourite" }).click();
    assert.equal(await expectToast(page, refusal), true);
    await eventually(async () => assert.equal((await callsOf(page, "home")).length, 2));
    await tile.getByRole("button", { name: "Remove favourite" }).waitFor();
  } finally {
    await close();
  }
});

test("starring a chart game that is not at home changes nothing until the reload lists it", async () => {
  const chartCard = discoverRows[0].games[0];
  const { page, close } = await kit.open("home", full);
  try {
    const tile = row(page, "Top Trending").getByTestId("game-tile").first();
    await tile.waitFor();
    const after = {
      ...homeFull,
      games: [
        ...homeFull.games,
        { ...chartCard, creator: "Magma Labs", description: "", banner: "", lastPlayed: 0, playtime: 0, sessions: 0, favourite: true },
      ],
    };
    await page.evaluate((home) => window.__standIn.setReply("home", { reply: home }), after);
    await tile.getByRole("button", { name: "Add favourite" }).click();
    assert.deepEqual((await callsOf(page, "toggle_favourite")).map((call) => call.args), [{ universeId: chartCard.universeId }]);
    await tile.getByRole("button", { name: "Remove favourite" }).waitFor();
    await row(page, "Favourites").locator(`[data-universe="${chartCard.universeId}"]`).waitFor();
  } finally {
    await close();
  }
});

test("tiles, the carousel and sessions start their game through the launch flow", async () => {
  // Under the paused clock the carousel still shows its first game when Play Now is pressed.
  const { page, close } = await kit.open("home", full, { clock: true });
  try {
    const tile = row(page, "Jump back in").locator(`[data-universe="${playedGames[2].universeId}"]`);
    await tile.getByTitle("Play Dungeon Delvers").click();
    await page.getByRole("button", { name: "Play Now" }).click();
    await row(page, "Top Trending").getByTitle("Play Pizza Rush").press("Enter");
    await page.getByTestId("session-row").nth(1).click();
    await eventually(async () =>
      assert.deepEqual(
        (await callsOf(page, "launch")).map((call) => call.args.target),
        [String(playedGames[2].placeId), String(playedGames[0].placeId), String(discoverRows[0].games[1].placeId), String(playedGames[1].placeId)],
      ),
    );
    await page.getByText("Launching Roblox and joining…").waitFor();
  } finally {
    await close();
  }
});

test("tiles come in one after another, and draw their pointer-only icons once the pointer or keyboard reaches them", async () => {
  const { page, problems, close } = await kit.open("home", full);
  try {
    const jump = row(page, "Jump back in");
    await eventually(async () => assert.equal(await jump.getByTestId("game-tile").count(), 7));
    const entrances = await jump.getByTestId("game-tile").evaluateAll((tiles) =>
      tiles.map((tile) => {
        const style = getComputedStyle(tile);
        return `${style.animationName} ${style.animationDuration} ${style.animationDelay}`;
      }),
    );
    assert.deepEqual(entrances, ["0s", "0.035s", "0.07s", "0.105s", "0.14s", "0.175s", "0.21s"].map((delay) => `tile-in 0.4s ${delay}`));

    // Each icon as the tile holds it: the play button's, and the star's.
    const icons = (tile) =>
      tile.evaluate((node) => [node.querySelector(".play-btn svg") !== null, node.querySelector("[aria-pressed] svg") !== null]);
    const favourite = jump.locator(`[data-universe="${playedGames[0].universeId}"]`);
    const pointed = jump.locator(`[data-universe="${playedGames[1].universeId}"]`);
    const tabbed = jump.locator(`[data-universe="${playedGames[3].universeId}"]`);
    assert.deepEqual(await icons(favourite), [false, true], "a favourite's star always shows");
    assert.deepEqual(await icons(pointed), [false, false]);
    await pointed.hover();
    await eventually(async () => assert.deepEqual(await icons(pointed), [true, true]));
    await eventually(async () =>
      assert.equal(await pointed.getByRole("button", { name: "Add favourite" }).evaluate((star) => getComputedStyle(star).opacity), "1"),
    );
    await tabbed.getByRole("button", { name: "Add favourite" }).focus();
    await eventually(async () => assert.deepEqual(await icons(tabbed), [true, true]));
    // Once drawn they stay, so the pointer's coming and going draws nothing more.
    await page.mouse.move(0, 0);
    assert.deepEqual(await icons(pointed), [true, true]);
    assert.deepEqual(problems, []);
  } finally {
    await close();
  }
});

test("each row's strip is laid out on its own, as tall with placeholders as with tiles, and holds its tiles whole", async () => {
  const { page, close } = await kit.open("home", { home: { hold: true }, discover: { hold: true } });
  const strips = () =>
    page.evaluate(() =>
      [...document.querySelectorAll("[data-testid=game-row] [data-fade]")].map((strip) => ({
        contain: getComputedStyle(strip).contain.split(" ").sort().join(" "),
        height: strip.getBoundingClientRect().height,
      })),
    );
  try {
    await page.getByTestId("placeholder-tile").first().waitFor();
    const waiting = await strips();
    await page.evaluate((home) => window.__standIn.release("home", { reply: home }), homeFull);
    await page.evaluate((discover) => window.__standIn.release("discover", { reply: discover }), discoverRows);
    await page.getByTestId("hero").waitFor();
    await eventually(async () => assert.equal(await page.getByTestId("placeholder-tile").count(), 0));
    const shown = await strips();
    assert.ok(shown.length >= 3, "Jump back in, Favourites and the charts");
    for (const strip of [...waiting, ...shown]) assert.equal(strip.contain, "layout size style");
    assert.deepEqual(new Set([...waiting, ...shown].map((strip) => strip.height)), new Set([198]));
    // Once the tiles have come in, none reaches beyond the strip, which would then scroll up and
    // down: a tile grown taller than the strip's fixed height would.
    await eventually(async () =>
      assert.equal(await page.evaluate(() => [...document.querySelectorAll("[data-fade]")].some((strip) => strip.scrollHeight > strip.clientHeight)), false),
    );
  } finally {
    await close();
  }
});

test("the row arrows follow the strip's edges and scroll it", async () => {
  const { page, close } = await kit.open("home", full);
  try {
    const jump = row(page, "Jump back in");
    await jump.getByTestId("game-tile").nth(6).waitFor();
    const left = jump.getByRole("button", { name: "Scroll left" });
    const right = jump.getByRole("button", { name: "Scroll right" });
    await eventually(async () => {
      assert.equal(await left.isDisabled(), true);
      assert.equal(await right.isDisabled(), false);
    });
    assert.equal(await jump.locator("[data-fade]").getAttribute("data-fade"), "right");
    await right.click();
    await eventually(async () => assert.equal(await left.isDisabled(), false));
    await eventually(async () => {
      await right.click({ timeout: 300 }).catch(() => {});
      assert.equal(await right.isDisabled(), true);
    });
    assert.equal(await jump.locator("[data-fade]").getAttribute("data-fade"), "left");
    // Three favourites fit: both arrows disabled, no fade.
    const favourites = row(page, "Favourites");
    assert.equal(await favourites.getByRole("button", { name: "Scroll right" }).isDisabled(), true);
    assert.equal(await favourites.locator("[data-fade]").getAttribute("data-fade"), "none");
  } finally {
    await close();
  }
});

test("View profile opens the player's profile page; presence follows the client", async () => {
  const { page, close } = await kit.open("home", {
    ...full,
    status: { reply: { installed: true, version: "0.655.0", hash: "version-1", path: "/r", running: true, handler: true } },
  });
  try {
    const card = page.getByTestId("profile-card");
    await card.getByText("Playing now").waitFor();
    assert.equal(await card.locator("[title='In Roblox right now']").count(), 1);
    await card.getByRole("button", { name: "View profile" }).click();
    await eventually(async () =>
      assert.deepEqual((await callsOf(page, "plugin:opener|open_url")).map((call) => call.args), [
        { url: `https://www.roblox.com/users/${profileFull.userId}/profile` },
      ]),
    );
  } finally {
    await close();
  }
});

test("without a profile there is no profile card", async () => {
  const { page, close } = await kit.open("home", { ...full, profile: { reply: null } });
  try {
    await page.getByTestId("playtime-card").waitFor();
    assert.equal(await page.getByTestId("profile-card").count(), 0);
  } finally {
    await close();
  }
});

test("the carousel turns every 7 s, rests under the pointer, and a dot starts the 7 s afresh", async () => {
  const { page, close } = await kit.open("home", full, { clock: true });
  try {
    const hero = page.getByTestId("hero");
    await hero.waitFor();
    const slide = async () => Number(await hero.getAttribute("data-slide"));
    assert.equal(await slide(), 0);
    await page.clock.runFor(6900);
    assert.equal(await slide(), 0);
    await page.clock.runFor(200);
    assert.equal(await slide(), 1);
    await page.clock.runFor(2000);
    await page.getByText("Recently played").waitFor();
    await page.clock.runFor(5000);
    assert.equal(await slide(), 2);

    // The pointer on the carousel stops it and the bar stands full.
    await page.mouse.move(500, 200);
    await page.clock.runFor(20_000);
    assert.equal(await slide(), 2);
    assert.equal(await page.getByTestId("dot-bar").getAttribute("class"), "absolute inset-0 rounded-full bg-white");
    // The pointer leaves the window from over the carousel. A real move does not always reach a
    // page whose clock stands still; the event itself does, and it is what the page listens for.
    await hero.dispatchEvent("mouseout");
    // The 7 s count from the drawing that ends the rest.
    const running = page.locator('[data-testid="dot-bar"].origin-left');
    for (let frame = 0; frame < 20 && (await running.count()) === 0; frame++) await page.clock.runFor(16);
    assert.equal(await running.count(), 1, "the carousel runs again once the pointer has left");
    await page.clock.runFor(6900);
    assert.equal(await slide(), 2);
    await page.clock.runFor(200);
    assert.equal(await slide(), 3);

    // A dot shows its slide and starts the 7 seconds afresh.
    await page.clock.runFor(5000);
    await page.getByRole("button", { name: "Show Skyline Parkour" }).dispatchEvent("click");
    assert.equal(await slide(), 0);
    await page.clock.runFor(6900);
    assert.equal(await slide(), 0);
    await page.clock.runFor(200);
    assert.equal(await slide(), 1);
    // After the fifth slide it comes back to the first.
    for (const next of [2, 3, 4, 0]) {
      await page.clock.runFor(7000);
      assert.equal(await slide(), next);
    }
  } finally {
    await close();
  }
});

test("the picture's zoom and the dot's bar reach their ends by the clock; with reduced motion at once", async () => {
  const zoom = (page) => page.getByTestId("slide-zoom").last().evaluate((node) => node.style.transform);
  const bar = (page) => page.getByTestId("dot-bar").evaluate((node) => node.style.transform);
  const end = "scale(1.1) translate(-1.5%, -1%)";
  const { page, close } = await kit.open("home", full, { clock: true });
  try {
    await page.getByTestId("hero").waitFor();
    assert.equal(await zoom(page), "scale(1.02) translate(0%, 0%)");
    assert.equal(await bar(page), "scaleX(0)");
    await page.clock.runFor(3500);
    assert.equal(await bar(page), "scaleX(0.5)", "half the bar at half the 7 s");
    // Eased out, a fifth of the 16 s takes the picture a third of its way from 102 % to 110 %.
    const scale = Number((await zoom(page)).match(/^scale\(([\d.]+)\)/)[1]);
    assert.ok(scale > 1.044 && scale < 1.05, `zoom at 3.5 s: ${scale}`);
    // Held under the pointer, the slide stays and its picture zooms on to the end, where it stays.
    await page.mouse.move(500, 200);
    await page.clock.runFor(12_500);
    assert.equal(await zoom(page), end);
    await page.clock.runFor(5000);
    assert.equal(await zoom(page), end);
  } finally {
    await close();
  }

  const reduced = await kit.open("home", full, { clock: true, reducedMotion: "reduce" });
  try {
    await reduced.page.getByTestId("hero").waitFor();
    assert.equal(await zoom(reduced.page), end);
    assert.equal(await bar(reduced.page), "scaleX(1)");
  } finally {
    await reduced.close();
  }
});

test("the slide's picture stays within its rounded corners, even zoomed to its end", async () => {
  const { page, close } = await kit.open("home", full, { clock: true });
  try {
    const hero = page.getByTestId("hero");
    await hero.waitFor();
    await page.getByTestId("slide-zoom").last().locator("img").waitFor();
    // Held under the pointer, the picture zooms to 110 %, reaching furthest past the slide's edges.
    await page.mouse.move(500, 200);
    await page.clock.runFor(16_000);
    assert.equal(await page.getByTestId("slide-zoom").last().evaluate((node) => node.style.transform), "scale(1.1) translate(-1.5%, -1%)");
    const found = await hero.evaluate((slide) => {
      const box = slide.getBoundingClientRect();
      const inSlide = (x, y) => slide.contains(document.elementFromPoint(x, y));
      // 3 px in from a corner lies outside the 28 px rounding; 3 px past an edge, outside the slide.
      const corners = [
        [box.left + 3, box.top + 3],
        [box.right - 3, box.top + 3],
        [box.left + 3, box.bottom - 3],
        [box.right - 3, box.bottom - 3],
      ].map(([x, y]) => inSlide(x, y));
      const middle = box.top + box.height / 2;
      return { corners, beyondRight: inSlide(box.right + 3, middle), picture: document.elementFromPoint(box.right - 40, middle)?.tagName };
    });
    assert.deepEqual(found, { corners: [false, false, false, false], beyondRight: false, picture: "IMG" });
  } finally {
    await close();
  }
});

test("the slide's shadow lies in bands beside it, out of the slide's repaints, each a copy lined up with the slide", async () => {
  const { page, close } = await kit.open("home", full, { clock: true });
  try {
    const hero = page.getByTestId("hero");
    await hero.waitFor();
    const found = await hero.evaluate((slide) => {
      const edges = (element) => {
        const { left, top, right, bottom } = element.getBoundingClientRect();
        return [left, top, right, bottom];
      };
      const bands = [...slide.querySelectorAll("[data-testid=slide-shadow]")].map((band) => ({
        band: edges(band),
        copy: edges(band.firstElementChild),
        // Tailwind puts its four unused layers (rings and insets, all transparent) before the shadow.
        shadow: getComputedStyle(band.firstElementChild)
          .boxShadow.split(/, (?=rgba)/)
          .filter((layer) => !layer.startsWith("rgba(0, 0, 0, 0) "))
          .join(", "),
      }));
      // Whatever else draws a shadow is repainted with the slide at every zoom step.
      const shadowed = [slide, ...slide.querySelectorAll("*")]
        .filter((element) => !element.closest("[data-testid=slide-shadow]") && getComputedStyle(element).boxShadow !== "none")
        .map((element) => element.textContent.trim());
      return { box: edges(slide), bands, shadowed };
    });
    const [left, top, right, bottom] = found.box;
    assert.equal(bottom - top, 304);
    const shadow = "rgba(0, 0, 0, 0.9) 0px 30px 80px -30px";
    assert.deepEqual(found.bands, [
      { band: [left - 50, top - 20, right + 50, top], copy: found.box, shadow },
      { band: [left - 50, bottom, right + 50, bottom + 80], copy: found.box, shadow },
      { band: [left - 50, top, left, bottom], copy: [left, top, left + 400, bottom], shadow },
      { band: [right, top, right + 50, bottom], copy: [right - 400, top, right, bottom], shadow },
    ]);
    assert.deepEqual(found.shadowed, ["Play Now"]);
  } finally {
    await close();
  }
});

test("the slide is laid out on its own at its size, so a change within it lays out nothing around it, and paints beyond its box only its shadow", async () => {
  const { page, close } = await kit.open("home", full, { clock: true });
  try {
    const hero = page.getByTestId("hero");
    await hero.waitFor();
    const found = await hero.evaluate((slide) => {
      const content = slide.querySelector("[data-testid=slide-content]");
      const inner = slide.getBoundingClientRect();
      const box = content.getBoundingClientRect();
      return {
        contain: getComputedStyle(slide).contain.split(" ").sort(),
        height: inner.height,
        width: inner.width,
        column: slide.parentElement.clientWidth,
        content: getComputedStyle(content).contain,
        // Within the 1 px border.
        within: [box.left - inner.left, box.top - inner.top, inner.right - box.right, inner.bottom - box.bottom],
        // All the slide holds but the shadow bands lies in the box that contains its paint.
        outside: [...slide.children]
          .filter((child) => child !== content && child.dataset.testid !== "slide-shadow")
          .map((child) => child.outerHTML.slice(0, 60)),
        text: content.contains(slide.querySelector("[data-testid=slide-name]")),
        dots: content.contains(slide.querySelector("[data-testid=dot-bar]")),
      };
    });
    // Size and layout make it a boundary of layout; paint would cut off the shadow bands around it.
    assert.deepEqual(found.contain, ["layout", "size", "style"]);
    assert.equal(found.height, 304);
    assert.equal(found.width, found.column);
    // What it holds changes at every change of slide; its paint stays within the slide, so what
    // lies below the slide is not painted again.
    assert.equal(found.content, "strict");
    assert.deepEqual(found.within, [1, 1, 1, 1]);
    assert.deepEqual(found.outside, []);
    assert.deepEqual([found.text, found.dots], [true, true]);
  } finally {
    await close();
  }
});

test("the slide's two picture layers take turns: the newest lies on top, and none is put in or taken out", async () => {
  const { page, close } = await kit.open("home", full, { clock: true });
  try {
    const hero = page.getByTestId("hero");
    await hero.waitFor();
    await page.clock.runFor(7000);
    assert.equal(await page.getByTestId("slide-zoom").count(), 2);
    await page.evaluate(() => {
      for (const zoom of document.querySelectorAll("[data-testid=slide-zoom]")) zoom.parentElement.dataset.seen = "";
    });
    for (let change = 2; change <= 4; change += 1) {
      await page.clock.runFor(7000);
      assert.equal(await hero.getAttribute("data-slide"), String(change));
      // Once the new picture has faded in, it alone shows where nothing else of the slide lies.
      await page.clock.runFor(800);
      const found = await hero.evaluate((slide) => {
        const box = slide.getBoundingClientRect();
        const top = document.elementFromPoint(box.right - 40, box.top + box.height / 2);
        const layers = [...slide.querySelectorAll("[data-testid=slide-zoom]")];
        return {
          layers: layers.map((zoom) => ("seen" in zoom.parentElement.dataset ? "kept" : "new")),
          onTop: top?.closest("[data-testid=slide-zoom]")?.hasAttribute("data-shown") ?? false,
        };
      });
      assert.deepEqual(found, { layers: ["kept", "kept"], onTop: true }, `change ${change}`);
    }
  } finally {
    await close();
  }
});

test("once a slide's picture has come in whole the layer beneath lets go of its own, and a game that comes round again shows its picture anew", async () => {
  const { page, close } = await kit.open("home", full, { clock: true });
  try {
    const hero = page.getByTestId("hero");
    await hero.waitFor();
    // The picture each layer holds, by whether it is the one shown: its address once loaded.
    const layers = () =>
      hero.evaluate((slide) => {
        const held = {};
        for (const zoom of slide.querySelectorAll("[data-testid=slide-zoom]")) {
          const image = zoom.querySelector("img");
          held[zoom.hasAttribute("data-shown") ? "shown" : "beneath"] = image ? image.complete && image.naturalWidth > 0 && image.src : null;
        }
        return held;
      });
    const first = await eventually(async () => {
      const { shown } = await layers();
      assert.ok(shown);
      return shown;
    });

    await page.clock.runFor(7000);
    assert.equal(await hero.getAttribute("data-slide"), "1");
    const second = await eventually(async () => {
      const { shown, beneath } = await layers();
      assert.ok(shown && shown !== first);
      // While the new one fades in, the old one still shows through it.
      assert.equal(beneath, first);
      return shown;
    });
    await page.clock.runFor(800);
    await eventually(async () => assert.deepEqual(await layers(), { shown: second, beneath: null }));

    for (let change = 2; change <= 5; change += 1) await page.clock.runFor(7000);
    assert.equal(await hero.getAttribute("data-slide"), "0");
    await page.clock.runFor(800);
    await eventually(async () => assert.deepEqual(await layers(), { shown: first, beneath: null }));
  } finally {
    await close();
  }
});

test("a slide's picture fades in on its layer's steps once loaded, with no transition of its own", async () => {
  // The newest picture's opacity as the page set it, and how long a transition of it would run.
  const picture = (page) =>
    page
      .locator("[data-testid=slide-zoom][data-shown]")
      .locator("img")
      .evaluate((image) => ({ opacity: image.style.opacity, transition: getComputedStyle(image).transitionDuration }));
  const { page, close } = await kit.open("home", full, { clock: true });
  try {
    await page.getByTestId("hero").waitFor();
    await page.clock.runFor(7000);
    assert.equal(await page.getByTestId("hero").getAttribute("data-slide"), "1");
    // Its fade starts with its load, which needs no tick of the clock.
    const first = await eventually(async () => {
      const look = await picture(page);
      assert.notEqual(look.opacity, "");
      return look;
    });
    // A transition would be run by the browser at every display frame, each a repaint of the slide.
    assert.equal(first.transition, "0s");
    const seen = [first.opacity];
    for (let elapsed = 0; elapsed < 800; elapsed += 40) {
      await page.clock.runFor(40);
      const { opacity } = await picture(page);
      if (opacity !== seen[seen.length - 1]) seen.push(opacity);
    }
    assert.equal(seen[seen.length - 1], "1", `whole by the end: ${seen}`);
    assert.ok(seen.length >= 2 && seen.length <= 4, `a few steps, not a frame each: ${seen}`);
    const values = seen.map(Number);
    assert.deepEqual(values, [...values].sort((a, b) => a - b), `never backwards: ${seen}`);
  } finally {
    await close();
  }

  const reduced = await kit.open("home", full, { clock: true, reducedMotion: "reduce" });
  try {
    await reduced.page.getByTestId("hero").waitFor();
    await eventually(async () => assert.equal((await picture(reduced.page)).opacity, "1"));
  } finally {
    await reduced.close();
  }
});

test("on a change of slide the old text fades out, then the new one's parts rise in one after another, in frames", async () => {
  // Each part's opacity and rise, and the old block's opacity, as the page last set them.
  const looks = (page) =>
    page.getByTestId("hero").evaluate((hero) => {
      const block = hero.querySelector("[data-part]").parentElement.parentElement;
      const parts = [...hero.querySelectorAll("[data-part]")].map((part) => [
        Number(part.style.opacity || 1),
        Number(part.style.transform.match(/translateY\(([\d.]+)px\)/)?.[1] ?? 0),
      ]);
      return { block: Number(block.style.opacity || 1), parts };
    });
  const name = (page) => page.getByTestId("slide-name").textContent();
  const { page, close } = await kit.open("home", full, { clock: true });
  try {
    await page.getByTestId("hero").waitFor();
    await page.clock.runFor(7000);
    assert.equal(await page.getByTestId("hero").getAttribute("data-slide"), "1");
    // The old text leaves first, and its frames stand still between the clock's steps.
    assert.equal(await name(page), "Skyline Parkour");
    await page.clock.runFor(100);
    const leaving = await looks(page);
    assert.ok(leaving.block > 0 && leaving.block < 1, `the old block half gone: ${leaving.block}`);
    await screenshot(page, "home-change-leaving");
    await page.clock.runFor(40);
    assert.equal((await looks(page)).block, leaving.block, "no change between two frames");

    // Then the new block: its first part is on its way up while the last has not started.
    await page.clock.runFor(180);
    assert.equal(await name(page), "Harbour Tycoon");
    const coming = (await looks(page)).parts;
    assert.equal(coming.length, 5);
    assert.ok(coming[0][0] > 0 && coming[0][0] < 1 && coming[0][1] > 0 && coming[0][1] < 14, `first part: ${coming[0]}`);
    assert.deepEqual(coming[4], [0, 14], "the buttons wait their turn, 14 px low");
    for (let order = 1; order < 5; order += 1) assert.ok(coming[order][0] <= coming[order - 1][0]);
    await screenshot(page, "home-change-coming");

    // Some 0.85 s after the change every part stands in place.
    await page.clock.runFor(600);
    assert.deepEqual((await looks(page)).parts, Array(5).fill([1, 0]));

    // Called back while it leaves, a block stands whole again.
    await page.getByRole("button", { name: "Show Skyline Parkour" }).click();
    await page.clock.runFor(100);
    assert.ok((await looks(page)).block < 1);
    await page.getByRole("button", { name: "Show Harbour Tycoon" }).click();
    await page.clock.runFor(1000);
    assert.equal(await name(page), "Harbour Tycoon");
    assert.deepEqual(await looks(page), { block: 1, parts: Array(5).fill([1, 0]) });
  } finally {
    await close();
  }

  const reduced = await kit.open("home", full, { clock: true, reducedMotion: "reduce" });
  try {
    await reduced.page.getByTestId("hero").waitFor();
    assert.deepEqual((await looks(reduced.page)).parts, Array(5).fill([1, 0]));
    await reduced.page.clock.runFor(7000);
    assert.equal(await name(reduced.page), "Harbour Tycoon", "with reduced motion the new text comes at once");
    assert.deepEqual((await looks(reduced.page)).parts, Array(5).fill([1, 0]));
  } finally {
    await reduced.close();
  }
});

test("while the game runs the carousel holds its slide with the bar full, and turns again once it ends", async () => {
  const { page, close } = await kit.open("home", { ...full, status: { reply: status.running } }, { clock: true });
  try {
    const hero = page.getByTestId("hero");
    await hero.waitFor();
    await page.getByTestId("profile-card").getByText("Playing now").waitFor();
    await page.clock.runFor(30_000);
    assert.equal(await hero.getAttribute("data-slide"), "0");
    assert.equal(await page.getByTestId("dot-bar").getAttribute("class"), "absolute inset-0 rounded-full bg-white");

    // The game's end reaches the frame as a pushed status; the frame's own asks every four
    // seconds get the same answer from then on.
    await page.evaluate((ready) => {
      window.__standIn.setReply("status", { reply: ready });
      window.__standIn.emit("status", ready);
    }, status.ready);
    await page.getByTestId("profile-card").getByText("Offline").waitFor();
    assert.equal(await hero.getAttribute("data-slide"), "0");
    await page.clock.runFor(7100);
    assert.equal(await hero.getAttribute("data-slide"), "1");
  } finally {
    await close();
  }
});

test("keyboard focus inside the carousel holds it like the pointer does", async () => {
  const { page, close } = await kit.open("home", full, { clock: true });
  try {
    const hero = page.getByTestId("hero");
    await hero.waitFor();
    const slide = async () => Number(await hero.getAttribute("data-slide"));
    await page.getByRole("button", { name: "Play Now" }).focus();
    await page.clock.runFor(20_000);
    assert.equal(await slide(), 0, "held while a button inside has the focus");
    assert.equal(await page.getByTestId("dot-bar").getAttribute("class"), "absolute inset-0 rounded-full bg-white");
    // Moving between its own buttons keeps it held; leaving it starts the 7 seconds.
    await page.keyboard.press("Tab");
    await page.clock.runFor(8000);
    assert.equal(await slide(), 0);
    await page.locator(`[data-page="mods"]`).focus();
    await page.clock.runFor(7100);
    assert.equal(await slide(), 1);
  } finally {
    await close();
  }
});

test("a long name and description never push the carousel's buttons out of the slide", async () => {
  const wordy = "Build, trade and explore across a sprawling archipelago of floating islands with your friends every day.";
  const longGame = {
    ...playedGames[0],
    name: "The Remarkably Long and Winding Chronicle of the Forgotten Kingdom Beyond the Shimmering Mountains",
    creator: "An Unusually Verbose Studio Name That Simply Keeps Going",
    description: `${wordy} ${wordy}\nSecond line.`,
  };
  const shortGame = { ...longGame, name: "Orbit" };
  const cases = [
    { name: "long name at 1280 × 800", size: { width: 1280, height: 800 }, game: longGame },
    { name: "short name at the smallest window", size: { width: 1060, height: 660 }, game: shortGame },
  ];
  for (const { name, size, game } of cases) {
    const home = { ...homeOneGame, games: [game] };
    const { page, close } = await kit.open("home", { ...full, home: { reply: home } });
    try {
      await page.setViewportSize(size);
      await page.getByTestId("slide-description").waitFor();
      await page.waitForTimeout(1200); // the parts of the text come in one after another
      const box = await page.getByTestId("hero").boundingBox();
      const inside = async (locator, what) => {
        const part = await locator.boundingBox();
        assert.ok(
          part.y >= box.y && part.y + part.height <= box.y + box.height && part.x + part.width <= box.x + box.width,
          `${name}: ${what} at ${JSON.stringify(part)} lies outside the slide ${JSON.stringify(box)}`,
        );
      };
      await inside(page.getByRole("button", { name: "Play Now" }), "Play Now");
      await inside(page.getByTestId("hero").getByRole("button", { name: "Remove favourite" }), "the star");
      await inside(page.getByText("Last played"), "the pill");
      await inside(page.getByTestId("slide-creator"), "the facts");
      for (const id of ["slide-name", "slide-description"]) {
        const lines = await page.getByTestId(id).evaluate((node) => node.getBoundingClientRect().height / parseFloat(getComputedStyle(node).lineHeight));
        assert.ok(lines <= 2.05, `${name}: ${id} takes ${lines.toFixed(2)} lines`);
      }
      await screenshot(page, `home-carousel-${size.width}`);
    } finally {
      await close();
    }
  }
});

test("one played game: one slide, no dots, no automatic change; home reloads every 30 s", async () => {
  const { page, close } = await kit.open("home", { ...full, home: { reply: homeOneGame } }, { clock: true });
  try {
    const hero = page.getByTestId("hero");
    await hero.waitFor();
    assert.equal(await page.getByRole("button", { name: /^Show / }).count(), 0);
    assert.equal((await callsOf(page, "home")).length, 1);
    await page.clock.runFor(29_900);
    assert.equal(await hero.getAttribute("data-slide"), "0");
    assert.equal((await callsOf(page, "home")).length, 1);
    await page.clock.runFor(200);
    assert.equal((await callsOf(page, "home")).length, 2);
    assert.equal((await callsOf(page, "discover")).length, 1);
    await page.clock.runFor(30_000);
    assert.equal((await callsOf(page, "home")).length, 3);
  } finally {
    await close();
  }
});

// The full home, played a little longer ago, so every time it shows reads the same for many minutes.
function steadyHome(grownBy = 0) {
  const home = structuredClone(homeFull);
  const earlier = 150 * 60;
  for (const game of home.games) if (game.lastPlayed) game.lastPlayed -= earlier;
  for (const session of home.sessions) session.start -= earlier;
  // The newest session is under way and has grown.
  home.games[0].playtime += grownBy;
  home.sessions[0].duration += grownBy;
  home.totalPlaytime += grownBy;
  return home;
}

// Opens the steady home with the game running, lets it settle and then records what changes in the
// page: `changes()` gives the page's DOM changes and `commits()` React's commits (and the pictures
// they drew again) since the last call.
async function watchedSteadyHome() {
  const opened = await kit.open(
    "home",
    { ...full, home: { reply: steadyHome() }, status: { reply: status.running } },
    { clock: true, watchCommits: true },
  );
  const { page } = opened;
  await page.getByTestId("hero").waitFor();
  // The entrances, the count-up and the picture's zoom are over.
  await settle(page);
  await page.clock.runFor(20_000);
  // Pictures load in real time, which a busy machine can stretch past the settling: one loading
  // after the counts start would draw its tile again within them.
  await page.waitForFunction(() => [...document.images].every((image) => image.complete));
  await settle(page);
  await page.evaluate(() => {
    window.__changes = [];
    const described = (record) => {
      const element = record.type === "characterData" ? record.target.parentElement : record.target;
      return {
        type: record.type,
        attribute: record.attributeName,
        block: element.closest("[data-testid]")?.dataset.testid ?? "",
        text: record.type === "characterData" ? element.textContent : "",
      };
    };
    new MutationObserver((records) => window.__changes.push(...records.map(described))).observe(
      document.querySelector("[data-testid=home-page]"),
      { subtree: true, childList: true, attributes: true, characterData: true },
    );
  });
  const changes = () => page.evaluate(() => window.__changes.splice(0));
  const commits = () =>
    page.evaluate(() => {
      const counted = { ...window.__commits };
      window.__commits.count = 0;
      window.__commits.pictures = 0;
      return counted;
    });
  await commits();
  return { ...opened, changes, commits };
}

test("a reload draws nothing when the reply is the same, and only the grown figures' texts when the game's time grew", async () => {
  const { page, close, changes, commits } = await watchedSteadyHome();
  try {
    await page.clock.runFor(10_000);
    assert.equal((await callsOf(page, "home")).length, 2);
    await settle(page);
    assert.deepEqual(await changes(), []);
    assert.deepEqual(await commits(), { count: 0, pictures: 0 }, "the same reply renders nothing");

    await page.evaluate((home) => window.__standIn.setReply("home", { reply: home }), steadyHome(60));
    await page.clock.runFor(30_000);
    assert.equal((await callsOf(page, "home")).length, 3);
    await settleUntilTotal(page, "35h 1m");
    const grown = await changes();
    assert.deepEqual([...new Set(grown.map((change) => change.type))], ["characterData"], JSON.stringify(grown));
    const lastTexts = Object.fromEntries(grown.map((change) => [change.block, change.text]));
    assert.deepEqual(lastTexts, {
      "slide-content": "31m played",
      "tile-meta": "31m · 3h ago",
      "playtime-total": "35h 1m",
      "session-row": "26m · 3h ago",
    });
    const grownCommits = await commits();
    assert.ok(grownCommits.count > 0);
    assert.equal(grownCommits.pictures, 0, "no picture is drawn again");
  } finally {
    await close();
  }
});

test("while the game runs, a reload whose figures grew by seconds draws nothing, and a grown minute counts up in one step", async () => {
  const { page, close, changes, commits } = await watchedSteadyHome();
  try {
    // 30 s more reads the same everywhere ("30m", "25m", "35h").
    await page.evaluate((home) => window.__standIn.setReply("home", { reply: home }), steadyHome(30));
    await page.clock.runFor(10_000);
    assert.equal((await callsOf(page, "home")).length, 2);
    await settle(page);
    assert.deepEqual(await changes(), []);
    assert.deepEqual(await commits(), { count: 0, pictures: 0 }, "figures grown by seconds render nothing");

    // A minute more: the reply's commit and one step of the total's count-up, not one per frame.
    await page.evaluate((home) => window.__standIn.setReply("home", { reply: home }), steadyHome(60));
    await page.clock.runFor(30_000);
    await settleUntilTotal(page, "35h 1m");
    const totals = (await changes()).filter((change) => change.block === "playtime-total");
    assert.deepEqual(totals.map((change) => change.text), ["35h 1m"]);
    const { count } = await commits();
    assert.ok(count <= 2, `${count} commits`);
  } finally {
    await close();
  }
});

test("leaving the page stops its 30-second reloads", async () => {
  const { page, close } = await kit.open("home", full, { clock: true });
  try {
    await page.getByTestId("hero").waitFor();
    await page.locator('[data-page="mods"]').click();
    await settle(page);
    await page.locator('[data-current-page="mods"]').waitFor();
    await page.clock.runFor(60_000);
    assert.equal((await callsOf(page, "home")).length, 1);
  } finally {
    await close();
  }
});

test("opening the page again asks for home and discover anew and starts on the first slide", async () => {
  // The paused clock keeps the carousel from turning on its own while the test looks.
  const { page, close } = await kit.open("home", full, { clock: true });
  try {
    await page.getByTestId("hero").waitFor();
    await page.getByRole("button", { name: "Show Frost Racers" }).click();
    assert.equal(await page.getByTestId("hero").getAttribute("data-slide"), "3");
    await page.locator('[data-page="mods"]').click();
    await settle(page);
    await page.locator('[data-current-page="mods"]').waitFor();
    await page.locator('[data-page="home"]').click();
    await settle(page);
    await page.locator('[data-current-page="home"] [data-testid="hero"]').waitFor();
    assert.equal(await page.getByTestId("hero").getAttribute("data-slide"), "0");
    assert.equal((await callsOf(page, "home")).length, 2);
    assert.equal((await callsOf(page, "discover")).length, 2);
  } finally {
    await close();
  }
});
