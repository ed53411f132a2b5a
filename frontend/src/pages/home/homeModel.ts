import { formatDuration, formatRelativeTime } from "../../shared/format";
import type { Home, HomeGame, HomeSession } from "../../shared/types";

// What the home page works out from the `home` reply; pure, so the unit tests can table it.

export const CAROUSEL_SLIDES = 5;

export interface HomeDerived {
  favourites: HomeGame[];
  played: HomeGame[];
  favouriteIds: Set<number>;
}

export function deriveHome(home: Home | null): HomeDerived {
  const games = home?.games ?? [];
  return {
    favourites: games.filter((game) => game.favourite),
    played: games.filter((game) => game.sessions > 0),
    favouriteIds: new Set(games.filter((game) => game.favourite).map((game) => game.universeId)),
  };
}

/** The home data with one game's `favourite` flipped; other games and the totals stay. */
export function withFavouriteFlipped(home: Home | null, universeId: number): Home | null {
  if (!home) return home;
  return {
    ...home,
    games: home.games.map((game) => (game.universeId === universeId ? { ...game, favourite: !game.favourite } : game)),
  };
}

function sameValue(left: unknown, right: unknown): boolean {
  return JSON.stringify(left) === JSON.stringify(right);
}

// How a game and a session read on the page: their times only in the minutes that `formatDuration`
// shows, so a game under way, whose figures grow by the second, reads the same for a minute.
const gameAsShown = (game: HomeGame) => ({ ...game, playtime: formatDuration(game.playtime) });
const sessionAsShown = (session: HomeSession) => ({ ...session, duration: formatDuration(session.duration) });

/**
 * `next` with each item that reads the same as the one of `shown` under the same key taken from
 * `shown`; `shown` itself when all are.
 */
function keepItems<T>(shown: T[], next: T[], key: (item: T) => string | number, asShown: (item: T) => unknown): T[] {
  const earlier = new Map(shown.map((item) => [key(item), item]));
  const kept = next.map((item) => {
    const before = earlier.get(key(item));
    return before !== undefined && sameValue(asShown(before), asShown(item)) ? before : item;
  });
  return kept.length === shown.length && kept.every((item, position) => item === shown[position]) ? shown : kept;
}

/**
 * A new `home` reply over the home data shown: every game and session that reads the same as one
 * shown stays that object, and a reply that reads the same as what is shown is what is shown, so a
 * reload draws only what a player would see change. What is kept differs from the reply at most
 * in seconds that no text of the page shows.
 */
export function keepUnchanged(shown: Home | null, reply: Home): Home {
  if (!shown) return reply;
  const games = keepItems(shown.games, reply.games, (game) => game.universeId, gameAsShown);
  const sessions = keepItems(shown.sessions, reply.sessions, (session) => `${session.start}-${session.placeId}`, sessionAsShown);
  const same =
    games === shown.games &&
    sessions === shown.sessions &&
    formatDuration(Math.round(reply.totalPlaytime)) === formatDuration(Math.round(shown.totalPlaytime)) &&
    reply.totalSessions === shown.totalSessions &&
    reply.fetchFailed === shown.fetchFailed;
  return same ? shown : { ...reply, games, sessions };
}

/** Every time the page shows for these data as "… ago", as it reads now: when it reads otherwise, the page is drawn anew. */
export function shownTimes(home: Home): string {
  return [...home.games.map((game) => game.lastPlayed), ...home.sessions.map((session) => session.start)]
    .map((time) => formatRelativeTime(time))
    .join("|");
}

/** The first line (split at line feeds) whose trimmed text is longer than 12 characters, trimmed; else "". */
export function descriptionLine(description: string): string {
  for (const line of description.split("\n")) {
    const trimmed = line.trim();
    if (Array.from(trimmed).length > 12) return trimmed;
  }
  return "";
}

export function sessionsText(count: number): string {
  return `${count} session${count === 1 ? "" : "s"}`;
}

/** A tile's name: the game's name, or "Universe {}" when it has none. */
export function tileName(name: string, universeId: number): string {
  return name !== "" ? name : `Universe ${universeId}`;
}

/**
 * The name a session is shown with: its own, else that of its game in the home games, so a game
 * is called the same in the tiles and in the sessions; "" when neither has one.
 */
export function sessionGameName(session: HomeSession, games: HomeGame[]): string {
  if (session.name !== "") return session.name;
  return games.find((game) => game.universeId === session.universeId)?.name ?? "";
}

/** The index of the slide after `index` when the carousel turns by itself. */
export function nextSlide(index: number, count: number): number {
  return count > 0 ? (index + 1) % count : 0;
}

/** The tile entrance delay of the n-th tile, in seconds. */
export function tileDelay(position: number): number {
  return Math.min(position * 0.035, 0.35);
}
