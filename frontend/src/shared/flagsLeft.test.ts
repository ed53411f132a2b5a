import { describe, expect, test } from "vitest";
import { leftAfterRestore, leftToPlayer } from "./flagsLeft";

const flag = (name: string) => ({ name, reason: "its name isn't 1 to 119 letters, digits or \"_\"" });

describe("lines left in Roblox's flag file", () => {
  test.each([
    [1, "Vask leaves this line to you: clearing flags and Restore stock don't remove it. To take it out, edit Roblox's flag file:"],
    [2, "Vask leaves these lines to you: clearing flags and Restore stock don't remove them. To take them out, edit Roblox's flag file:"],
  ])("the Performance page's sentence for %i", (count, text) => {
    expect(leftToPlayer(count)).toBe(text);
  });

  test.each([
    [[], null],
    [[flag("Bad Name!")], "Roblox's flag file still holds Bad Name!, which Vask leaves to you. The Performance page shows where to remove it."],
    [
      [flag("A!"), flag("B!")],
      "Roblox's flag file still holds A!, B!, which Vask leaves to you. The Performance page shows where to remove them.",
    ],
  ])("Restore stock's sentence for %j", (flags, text) => {
    expect(leftAfterRestore(flags)).toBe(text);
  });
});
