import { expect, test } from "vitest";
import { foreignToPlayer } from "./foreignFlags";

test.each([
  [
    1,
    "The next start of Roblox through Vask, or the next change of flags on this page, replaces this line with Vask's flags. To keep it, add it to the flags here: JSON takes any flag.",
  ],
  [
    3,
    "The next start of Roblox through Vask, or the next change of flags on this page, replaces these lines with Vask's flags. To keep them, add them to the flags here: JSON takes any flag.",
  ],
])("the sentence on lines Vask replaces, for %i", (count, text) => {
  expect(foreignToPlayer(count)).toBe(text);
});
