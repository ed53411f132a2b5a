import { hostSystem } from "../bridge";
import { GAME_WEB_DOMAIN } from "./buildConfig";
import type { Status } from "./types";

// Texts that name the system the program runs on, where each system does a thing its own way. The
// window shell says which system that is; every other text is the same everywhere.
const WORDS = {
  windows: {
    hdrTitle: "Windows HDR",
    hdrUnavailable: "Your main display doesn't report HDR support.",
    powerBoost: "Switches Windows' power mode while you play.",
    powerBoostUnavailable: "Windows offers no power mode Vask can switch.",
    cloudLeaves: "Cloud sync leaves your Windows settings and Roblox installation backups on this PC.",
  },
  linux: {
    hdrTitle: "HDR",
    // Linux has no common HDR control (each compositor keeps its own), so Vask has none at all.
    hdrUnavailable: "Vask can't switch HDR on Linux. Use your desktop's display settings.",
    powerBoost: "Switches the power profile to Performance while you play.",
    powerBoostUnavailable: "Needs power-profiles-daemon, which isn't running on this computer.",
    cloudLeaves: "Cloud sync leaves your system settings and Roblox installation backups on this PC.",
  },
} as const;

export type SystemWords = (typeof WORDS)[keyof typeof WORDS];

export function wordsFor(system: keyof typeof WORDS): SystemWords {
  return WORDS[system];
}

/** The words of the system the program runs on. */
export function systemWords(): SystemWords {
  return WORDS[hostSystem()];
}

const NAME_THE_FOLDER = "start Vask with LOCALAPPDATA set to the folder that holds Roblox/Versions.";

/**
 * Where the game client was looked for and not found, as the end of a sentence ("wasn't found …");
 * where to get it, a sentence of its own: on Linux it is a Windows program that Wine installs, into
 * the prefix named where one is; and, where the player can point the program elsewhere, how: a
 * sentence of its own or "". The Wine prefix stands for the folders where it holds them all;
 * otherwise the folders are named.
 */
export function clientNotFound(
  status: Pick<Status, "winePrefix" | "searched">,
  system = hostSystem(),
  domain = GAME_WEB_DOMAIN,
): { where: string; get: string; elsewhere: string } {
  const download = `Download it from ${domain}`;
  if (system === "windows") return { where: "on this PC", get: `${download}.`, elsewhere: "" };
  if (status.winePrefix !== "") {
    return {
      where: `in the Wine prefix ${status.winePrefix}`,
      get: `${download} and install it there with Wine.`,
      elsewhere: "To use another prefix, start Vask with WINEPREFIX set to it.",
    };
  }
  const get = `${download} and install it with Wine.`;
  if (status.searched.length === 0) {
    return { where: "anywhere: no folder was named to look in", get, elsewhere: `To point Vask at it, ${NAME_THE_FOLDER}` };
  }
  return { where: `in ${status.searched.join(" or ")}`, get, elsewhere: `To look elsewhere, ${NAME_THE_FOLDER}` };
}

/** What keeps a client that was found from starting where Wine, which runs it, is missing. */
export const WINE_MISSING_TEXT =
  "Roblox is a Windows program and runs through Wine, which wasn't found on this computer. Install Wine to play.";

/** The same as the end of a sentence and what follows it: "wasn't found … Where to get it. [How to point elsewhere.]" */
export function clientNotFoundText(status: Pick<Status, "winePrefix" | "searched">): string {
  const { where, get, elsewhere } = clientNotFound(status);
  return `wasn't found ${where}. ${get}${elsewhere && ` ${elsewhere}`}`;
}
