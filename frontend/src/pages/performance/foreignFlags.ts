/**
 * What the player is told about the lines of Roblox's flag file that Vask doesn't have: Vask writes
 * its own flags over that file, so those lines last only until then unless the player adds them.
 */
export function foreignToPlayer(count: number): string {
  return count === 1
    ? "The next start of Roblox through Vask, or the next change of flags on this page, replaces this line with Vask's flags. To keep it, add it to the flags here: JSON takes any flag."
    : "The next start of Roblox through Vask, or the next change of flags on this page, replaces these lines with Vask's flags. To keep them, add them to the flags here: JSON takes any flag.";
}
