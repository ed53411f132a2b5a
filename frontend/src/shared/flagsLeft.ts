import type { FlagLeft } from "./types";

/**
 * What the player is told about the lines Vask leaves in Roblox's flag file: no change of Vask's
 * takes them out, so the player has to, in that file.
 */
export function leftToPlayer(count: number): string {
  return count === 1
    ? "Vask leaves this line to you: clearing flags and Restore stock don't remove it. To take it out, edit Roblox's flag file:"
    : "Vask leaves these lines to you: clearing flags and Restore stock don't remove them. To take them out, edit Roblox's flag file:";
}

/** The end of Restore stock's message when it left lines in Roblox's flag file; null when it left none. */
export function leftAfterRestore(flags: FlagLeft[]): string | null {
  if (flags.length === 0) return null;
  const names = flags.map((flag) => flag.name).join(", ");
  const which = flags.length === 1 ? "it" : "them";
  return `Roblox's flag file still holds ${names}, which Vask leaves to you. The Performance page shows where to remove ${which}.`;
}
