import { expect, test } from "vitest";
import { isDirectTarget, isPaletteShortcut, joinLabel } from "./target";

test.each([
  ["123", true, "Join place 123"],
  [" 123 ", true, "Join place 123"],
  ["12a", false, null],
  ["1 2", false, null],
  ["https://www.roblox.com/games/920587237/Adopt-Me", true, "Join this link"],
  ["see WWW.ROBLOX.COM/games/1 here", true, "Join this link"],
  ["roblox.com", false, null],
  ["roblox://placeId=1", true, "Join this link"],
  ["ROBLOX:placeId=1", true, "Join this link"],
  ["roblox-player:1+launchmode:play", false, null],
  [" roblox://placeId=1", false, null],
  ["adopt me", false, null],
  ["ab", false, null],
])("%j is a direct target: %s", (text, direct, label) => {
  expect(isDirectTarget(text, "roblox.com")).toBe(direct);
  if (label) expect(joinLabel(text)).toBe(label);
});

test("the web domain comes from the build setting", () => {
  expect(isDirectTarget("https://example.test/games/1", "example.test")).toBe(true);
  expect(isDirectTarget("https://www.roblox.com/games/1", "example.test")).toBe(false);
});

test.each([
  [{ ctrlKey: true, key: "k" }, true],
  [{ ctrlKey: true, key: "K" }, true],
  [{ ctrlKey: true, shiftKey: true, key: "K" }, true],
  [{ ctrlKey: true, altKey: true, key: "k" }, true],
  [{ ctrlKey: false, key: "k" }, false],
  [{ ctrlKey: false, metaKey: true, key: "k" }, false],
  [{ ctrlKey: true, key: "j" }, false],
])("Ctrl+K shortcut %j: %s", (event, matches) => {
  expect(isPaletteShortcut(event)).toBe(matches);
});
