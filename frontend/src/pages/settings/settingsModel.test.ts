import { expect, test } from "vitest";
import { ACCENT_SWATCHES, isSwatch } from "./AccentRow";
import { progressPercent } from "./releaseCommands";

test("the seven swatches in order, compared without letter case", () => {
  expect(ACCENT_SWATCHES).toEqual(["#8B5CF6", "#3B82F6", "#22D3EE", "#34D399", "#F59E0B", "#F43F5E", "#EC4899"]);
  expect(isSwatch("#8b5cf6")).toBe(true);
  expect(isSwatch("#EC4899")).toBe(true);
  expect(isSwatch("#123456")).toBe(false);
});

test.each([
  [{ downloaded: 512, total: 2048 }, 25],
  [{ downloaded: 1, total: 3 }, 33],
  [{ downloaded: 2, total: 3 }, 67],
  [{ downloaded: 2048, total: 2048 }, 100],
  [{ downloaded: 512, total: null }, null],
  [{ downloaded: 512, total: 0 }, null],
])("progress %j shows %j", (progress, percent) => {
  expect(progressPercent(progress)).toBe(percent);
});
