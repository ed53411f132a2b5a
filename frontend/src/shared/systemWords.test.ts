import { describe, expect, test } from "vitest";
import { clientNotFound, wordsFor } from "./systemWords";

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

  test("a client not found names where it was looked for, and on Linux how to look elsewhere", () => {
    expect(clientNotFound({ winePrefix: "/home/ann/.wine" }, "linux")).toEqual({
      where: "in the Wine prefix /home/ann/.wine",
      elsewhere: "To use another prefix, start Vask with WINEPREFIX set to it.",
    });
    expect(clientNotFound({ winePrefix: "" }, "linux")).toEqual({
      where: "in the folders LOCALAPPDATA and ProgramFiles(x86) name",
      elsewhere: "",
    });
    expect(clientNotFound({ winePrefix: "" }, "windows")).toEqual({ where: "on this PC", elsewhere: "" });
  });
});
