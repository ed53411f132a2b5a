import { expect, test } from "vitest";
import type { Home, HomeGame } from "../../shared/types";
import { deriveHome, descriptionLine, nextSlide, sessionGameName, sessionsText, tileDelay, tileName, withFavouriteFlipped } from "./homeModel";
import { countUpValue } from "./useCountUp";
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
