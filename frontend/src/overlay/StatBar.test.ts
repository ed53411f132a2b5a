import { expect, test } from "vitest";
import { loadColour } from "./StatBar";

const ROSE = "oklch(71.2% .194 13.428)";
const AMBER = "oklch(82.8% .189 84.429)";

test.each([
  [91, ROSE],
  [90.5, ROSE],
  [90, AMBER],
  [76, AMBER],
  [75.01, AMBER],
  [75, "var(--accent)"],
  [0, "var(--accent)"],
])("a load of %d%% is drawn in %s", (percent, colour) => {
  expect(loadColour(percent)).toBe(colour);
});
