import { describe, expect, test } from "vitest";
import { wordsFor } from "./systemWords";

describe("system words", () => {
  test("each system has every text, and only Windows' name Windows", () => {
    const windows = wordsFor("windows");
    const linux = wordsFor("linux");
    expect(Object.keys(linux)).toEqual(Object.keys(windows));
    for (const text of Object.values(linux)) expect(text).not.toMatch(/windows/i);
    expect(windows.hdrTitle).toBe("Windows HDR");
    expect(windows.powerBoost).toBe("Switches Windows' power mode while you play.");
    // Linux has no HDR path at all: the page says so rather than blame the display.
    expect(linux.hdrUnavailable).toBe("Vask can't switch HDR on Linux. Use your desktop's display settings.");
  });
});
