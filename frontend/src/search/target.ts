import { GAME_WEB_DOMAIN } from "../shared/buildConfig";

/** Whether the text names a game to join directly instead of being searched for. */
export function isDirectTarget(text: string, domain: string = GAME_WEB_DOMAIN): boolean {
  if (/^[0-9]+$/.test(text.trim())) return true;
  const lower = text.toLowerCase();
  return lower.includes(`${domain.toLowerCase()}/`) || lower.startsWith("roblox:");
}

/** The label of the join entry for a direct target. */
export function joinLabel(text: string): string {
  const trimmed = text.trim();
  return /^[0-9]+$/.test(trimmed) ? `Join place ${trimmed}` : "Join this link";
}

/** Ctrl+K focuses the palette; other modifier keys are not looked at. */
export function isPaletteShortcut(event: { ctrlKey: boolean; key: string }): boolean {
  return event.ctrlKey && event.key.toLowerCase() === "k";
}
