import { expect, test } from "vitest";
import { pageFromValue, PRIMARY_PAGES, SECONDARY_PAGES } from "./pageIds";

test("the sidebar lists the six pages in order", () => {
  expect(PRIMARY_PAGES.map((page) => [page.id, page.label])).toEqual([
    ["home", "Home"],
    ["mods", "Mods"],
    ["performance", "Performance"],
    ["overlay", "Overlay"],
  ]);
  expect(SECONDARY_PAGES.map((page) => [page.id, page.label])).toEqual([
    ["account", "Account"],
    ["settings", "Settings"],
  ]);
});

test.each([
  ["mods", "mods"],
  ["settings", "settings"],
  ["home", "home"],
  ["account", "account"],
  ["Mods", null],
  ["Settings", null],
  ["foo", null],
  [" mods", null],
  ["", null],
  ["--page", null],
  [null, null],
  [undefined, null],
  [3, null],
  [["mods"], null],
])("a start page or navigate payload of %j shows %s", (value, page) => {
  expect(pageFromValue(value)).toBe(page);
});
