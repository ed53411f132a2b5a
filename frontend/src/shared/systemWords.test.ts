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

  test("a client not found names where it was looked for, where to get it, and on Linux how to look elsewhere", () => {
    const inPrefix = [
      "/home/ann/.wine/drive_c/users/ann/AppData/Local/Roblox/Versions",
      "/home/ann/.wine/drive_c/Program Files (x86)/Roblox/Versions",
    ];
    expect(clientNotFound({ winePrefix: "/home/ann/.wine", searched: inPrefix }, "linux", "roblox.com")).toEqual({
      where: "in the Wine prefix /home/ann/.wine",
      get: "Download it from roblox.com and install it there with Wine.",
      elsewhere: "To use another prefix, start Vask with WINEPREFIX set to it.",
    });
    // LOCALAPPDATA set: the folders searched are named, and WINEPREFIX, which would not move them all, is not offered.
    expect(clientNotFound({ winePrefix: "", searched: ["/games/Roblox/Versions", inPrefix[1]] }, "linux", "roblox.com")).toEqual({
      where: `in /games/Roblox/Versions or ${inPrefix[1]}`,
      get: "Download it from roblox.com and install it with Wine.",
      elsewhere: "To look elsewhere, start Vask with LOCALAPPDATA set to the folder that holds Roblox/Versions.",
    });
    expect(clientNotFound({ winePrefix: "", searched: [] }, "linux", "roblox.com")).toEqual({
      where: "anywhere: no folder was named to look in",
      get: "Download it from roblox.com and install it with Wine.",
      elsewhere: "To point Vask at it, start Vask with LOCALAPPDATA set to the folder that holds Roblox/Versions.",
    });
    expect(clientNotFound({ winePrefix: "", searched: ["/games/Roblox/Versions"] }, "windows", "roblox.com")).toEqual({
      where: "on this PC",
      get: "Download it from roblox.com.",
      elsewhere: "",
    });
  });
});
