import { describe, expect, test } from "vitest";
import { formatDuration } from "../../shared/format";
import type { Home, HomeGame } from "../../shared/types";
import { deriveHome, descriptionLine, keepUnchanged, nextSlide, shownTimes, sessionGameName, sessionsText, tileDelay, tileName, withFavouriteFlipped } from "./homeModel";
import { countUpValue, nextShownChange } from "./useCountUp";
import { edgesOf } from "./useEdgeScroll";

function game(universeId: number, sessions: number, favourite: boolean): HomeGame {
  return { universeId, placeId: universeId * 10, name: `G${universeId}`, creator: "", description: "", icon: "", banner: "", lastPlayed: 0, playtime: 0, sessions, favourite };
}

const home: Home = { games: [game(1, 3, false), game(2, 0, true), game(3, 1, true)], sessions: [], totalPlaytime: 0, totalSessions: 4, fetchFailed: false };

test("favourites and played games keep the reply's order", () => {
  const derived = deriveHome(home);
  expect(derived.favourites.map((entry) => entry.universeId)).toEqual([2, 3]);
  expect(derived.played.map((entry) => entry.universeId)).toEqual([1, 3]);
  expect([...derived.favouriteIds]).toEqual([2, 3]);
  expect(deriveHome(null)).toEqual({ favourites: [], played: [], favouriteIds: new Set() });
});

test("flipping a favourite changes only that game", () => {
  const flipped = withFavouriteFlipped(home, 1)!;
  expect(flipped.games.map((entry) => entry.favourite)).toEqual([true, true, true]);
  expect(flipped.totalSessions).toBe(4);
  expect(withFavouriteFlipped(home, 99)!.games).toEqual(home.games);
  expect(withFavouriteFlipped(null, 1)).toBeNull();
});

test.each([
  ["Short line\nThis line is long enough.\nAnother long line here", "This line is long enough."],
  ["   twelve chars  \n  thirteen char  ", "thirteen char"],
  ["tiny\nsmall\n123456789012", ""],
  ["", ""],
  ["carriage\r\nA line with a carriage return\r\n", "A line with a carriage return"],
])("the description line of %j is %j", (description, line) => {
  expect(descriptionLine(description)).toBe(line);
});

test("session counts, tile names, slides and delays", () => {
  expect(sessionsText(0)).toBe("0 sessions");
  expect(sessionsText(1)).toBe("1 session");
  expect(sessionsText(2)).toBe("2 sessions");
  expect(tileName("", 42)).toBe("Universe 42");
  expect(tileName("Obby", 42)).toBe("Obby");
  expect([0, 1, 2, 3, 4].map((index) => nextSlide(index, 5))).toEqual([1, 2, 3, 4, 0]);
  expect(nextSlide(6, 5)).toBe(2);
  expect(tileDelay(0)).toBe(0);
  expect(tileDelay(4)).toBeCloseTo(0.14);
  expect(tileDelay(10)).toBe(0.35);
  expect(tileDelay(50)).toBe(0.35);
});

test.each([
  ["its own name first", 1, "Own", "Own"],
  ["else its game's name", 1, "", "G1"],
  ["else none, like a nameless tile", 7, "", ""],
])("a session takes %s", (_, universeId, own, shown) => {
  const session = { universeId, placeId: 5, name: own, icon: "", start: 0, duration: 0 };
  expect(sessionGameName(session, home.games)).toBe(shown);
  expect(tileName(sessionGameName(session, home.games), universeId)).toBe(shown || `Universe ${universeId}`);
});

test.each<[string, number, number, (value: number) => string | number, (string | number)[]]>([
  // [run, start, target, how the number reads, what it reads at each step]
  ["a count from nothing", 0, 5, Math.round, [1, 2, 3, 4, 5]],
  ["a count down", 10, 7, Math.round, [9, 8, 7]],
  ["a total grown by seconds", 126_000, 126_030, (value) => formatDuration(Math.round(value)), []],
  ["a total grown into its next minute", 126_050, 126_070, (value) => formatDuration(Math.round(value)), ["35h 1m"]],
  ["no run at all", 40, 40, Math.round, []],
])("the count-up steps only where the number reads otherwise: %s", (_, start, target, shownAs, expected) => {
  const steps: (string | number)[] = [];
  let from = 0;
  for (;;) {
    const next = nextShownChange(start, target, from, shownAs);
    if (next === null) break;
    expect(next).toBeGreaterThan(from);
    // It reads the same just before the step.
    expect(shownAs(countUpValue(start, target, next - 1e-6))).toBe(shownAs(countUpValue(start, target, from)));
    steps.push(shownAs(countUpValue(start, target, next)));
    from = next;
  }
  expect(steps).toEqual(expected);
});

test("the count-up follows an ease-out cubic from its start", () => {
  expect(countUpValue(0, 100, 0)).toBe(0);
  expect(countUpValue(0, 100, 0.5)).toBeCloseTo(87.5);
  expect(countUpValue(0, 100, 1)).toBe(100);
  expect(countUpValue(50, 10, 1.5)).toBe(10);
  expect(countUpValue(40, 40, 0.3)).toBe(40);
});

test.each([
  [0, 700, 1048, { left: false, right: true }],
  [4, 700, 1048, { left: false, right: true }],
  [5, 700, 1048, { left: true, right: true }],
  [344, 700, 1048, { left: true, right: false }],
  [343, 700, 1048, { left: true, right: true }],
  [0, 700, 700, { left: false, right: false }],
])("a strip scrolled by %d, %d wide, %d in all has edges %j", (scrollLeft, clientWidth, scrollWidth, edges) => {
  expect(edgesOf(scrollLeft, clientWidth, scrollWidth)).toEqual(edges);
});

describe("a reload over the shown home data", () => {
  const session = (start: number, duration: number) => ({ universeId: 1, placeId: 10, name: "G1", icon: "", start, duration });
  const shown: Home = { ...home, sessions: [session(100, 60), session(50, 30)], totalPlaytime: 90 };
  // A fresh copy, as every reply is.
  const reply = (change: (copy: Home) => void = () => {}) => {
    const copy = structuredClone(shown);
    change(copy);
    return copy;
  };

  test("equal to what is shown is what is shown", () => {
    expect(keepUnchanged(shown, reply())).toBe(shown);
    expect(keepUnchanged(null, shown)).toBe(shown);
  });

  test.each<[string, (copy: Home) => void, number[], number[]]>([
    // [what changed, the change, games kept by position, sessions kept by position]
    ["the session under way grew by a minute", (copy) => {
      copy.games[0].playtime += 60;
      copy.sessions[0].duration += 60;
      copy.totalPlaytime += 60;
    }, [1, 2], [1]],
    ["a game became a favourite", (copy) => { copy.games[0].favourite = true; }, [1, 2], [0, 1]],
    ["a new session came first", (copy) => {
      copy.sessions = [session(200, 5), ...copy.sessions];
      copy.totalSessions += 1;
    }, [0, 1, 2], [1, 2]],
    ["the games changed places", (copy) => { copy.games.reverse(); }, [0, 1, 2], [0, 1]],
    ["a game is gone", (copy) => { copy.games.splice(1, 1); }, [0, 1], [0, 1]],
    ["only the fetch failed", (copy) => { copy.fetchFailed = true; }, [0, 1, 2], [0, 1]],
  ])("%s: everything else stays the object shown", (_, change, keptGames, keptSessions) => {
    const next = reply(change);
    const kept = keepUnchanged(shown, next);
    expect(kept).not.toBe(shown);
    expect(kept).toEqual(next);
    const sameAs = (items: object[], earlier: object[]) =>
      items.flatMap((item, position) => (earlier.includes(item) ? [position] : []));
    expect(sameAs(kept.games, shown.games)).toEqual(keptGames);
    expect(sameAs(kept.sessions, shown.sessions)).toEqual(keptSessions);
  });
});

test.each<[string, number, number, number, boolean]>([
  // [what grew, the game's playtime, the session's duration, the total, whether the total reads otherwise]
  ["nothing that reads otherwise", 30, 90, 119, false],
  ["only the total, into its next minute", 30, 90, 120, true],
])("a game under way that grew by seconds: %s", (_, playtime, duration, totalPlaytime, totalMoved) => {
  const session = { universeId: 1, placeId: 10, name: "G1", icon: "", start: 100, duration: 60 };
  const shown: Home = { ...home, games: [{ ...home.games[0], playtime: 0 }, home.games[1]], sessions: [session], totalPlaytime: 90 };
  const reply = structuredClone(shown);
  reply.games[0].playtime = playtime;
  reply.sessions[0].duration = duration;
  reply.totalPlaytime = totalPlaytime;
  const kept = keepUnchanged(shown, reply);
  // The tile, the slide and the session row read the same, so they stay the objects drawn.
  expect(kept.games).toBe(shown.games);
  expect(kept.sessions).toBe(shown.sessions);
  expect(kept === shown).toBe(!totalMoved);
  expect(kept.totalPlaytime).toBe(totalMoved ? totalPlaytime : 90);
});

test("the shown times move only when one of the page's \"… ago\" texts would read otherwise", () => {
  const now = Date.now() / 1000;
  const at = (lastPlayed: number, start: number): Home => ({
    ...home,
    games: [{ ...home.games[0], lastPlayed }],
    sessions: [{ universeId: 1, placeId: 10, name: "", icon: "", start, duration: 0 }],
  });
  expect(shownTimes(at(now - 3 * 3600 - 10, now - 86400 * 3))).toBe(shownTimes(at(now - 3 * 3600 - 50, now - 86400 * 3 - 600)));
  expect(shownTimes(at(now - 10 * 60, 0))).not.toBe(shownTimes(at(now - 11 * 60, 0)));
  expect(shownTimes(at(0, now - 30))).toBe("never|just now");
});
