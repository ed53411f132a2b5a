// Fixtures of the Home, Settings and Account pages, in the exact shapes the native side sends.
// Pictures are small generated SVGs as data addresses, so the screenshots look like the real thing
// without any outside request.

const NOW = Math.floor(Date.now() / 1000);
const HOUR = 3600;
const DAY = 86400;

/** A picture: a diagonal gradient between two hues with a soft shape, as a data address. */
export function art(hueA, hueB, wide = false) {
  const [width, height] = wide ? [1200, 480] : [256, 256];
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">` +
    `<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">` +
    `<stop offset="0" stop-color="hsl(${hueA},75%,55%)"/><stop offset="1" stop-color="hsl(${hueB},70%,28%)"/>` +
    `</linearGradient></defs><rect width="100%" height="100%" fill="url(#g)"/>` +
    `<circle cx="${width * 0.72}" cy="${height * 0.4}" r="${height * 0.32}" fill="hsl(${hueB},80%,70%)" opacity=".35"/>` +
    `<rect x="${width * 0.55}" y="${height * 0.62}" width="${width * 0.3}" height="${height * 0.2}" rx="${height * 0.04}" fill="#fff" opacity=".18"/>` +
    `</svg>`;
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}

function game(index, name, creator, hues, { played = true, favourite = false, description = "", lastAgo = HOUR } = {}) {
  return {
    universeId: 3_100_000_000 + index,
    placeId: 8_700_000_000 + index,
    name,
    creator,
    description,
    icon: art(hues[0], hues[1]),
    banner: art(hues[0], hues[1], true),
    lastPlayed: played ? NOW - lastAgo : 0,
    playtime: played ? 1800 + index * 5400 : 0,
    sessions: played ? (index === 1 ? 1 : index + 1) : 0,
    favourite,
  };
}

export const playedGames = [
  game(0, "Skyline Parkour", "Lumen Works", [265, 320], {
    favourite: true,
    lastAgo: 40 * 60,
    description: "🏙️\nRun across a city of glass towers, chain wall-jumps and beat your friends' times.\nUpdated weekly.",
  }),
  game(1, "Harbour Tycoon", "Saltwater Studio", [200, 240], { lastAgo: 5 * HOUR, description: "Build ships.\nGrow a fishing empire from a single rowing boat to a busy harbour." }),
  game(2, "Dungeon Delvers", "Ironroot", [20, 350], { favourite: true, lastAgo: DAY + HOUR }),
  game(3, "Frost Racers", "Polar Pixel", [185, 215], { lastAgo: 3 * DAY }),
  game(4, "Mystery Manor", "Candlelight Games", [280, 250], { lastAgo: 6 * DAY }),
  game(5, "Garden Grow", "Sprout Co.", [110, 150], { lastAgo: 12 * DAY }),
  game(6, "Orbit Station", "Nebula Forge", [230, 290], { lastAgo: 20 * DAY }),
];

export const neverPlayedFavourites = [
  game(7, "Castle Clash", "Brightkeep", [40, 10], { played: false, favourite: true }),
  game(8, "", "", [0, 0], { played: false, favourite: true }),
];
neverPlayedFavourites[1].icon = "";
neverPlayedFavourites[1].banner = "";

function totals(games, sessions) {
  return {
    games,
    sessions,
    totalPlaytime: games.reduce((sum, entry) => sum + entry.playtime, 0),
    totalSessions: games.reduce((sum, entry) => sum + entry.sessions, 0),
    fetchFailed: false,
  };
}

export const sessions = playedGames.slice(0, 6).map((entry, index) => ({
  universeId: entry.universeId,
  placeId: entry.placeId,
  name: index === 5 ? "" : entry.name,
  icon: entry.icon,
  start: entry.lastPlayed - 1800,
  duration: 1500 + index * 1300,
}));

export const homeFull = totals([...playedGames, ...neverPlayedFavourites.slice(0, 1)], sessions);
export const homeEmpty = totals([], []);
export const homeOnlyFavourites = totals(neverPlayedFavourites, []);
export const homeOneGame = totals(playedGames.slice(0, 1), sessions.slice(0, 1));

// What `home` answers while the platform cannot be reached and nothing is cached: the figures from
// the logs, no names or pictures.
const unnamed = { name: "", creator: "", description: "", icon: "", banner: "" };
export const homeOffline = {
  ...totals(
    playedGames.slice(0, 3).map((entry) => ({ ...entry, ...unnamed })),
    sessions.slice(0, 3).map((entry) => ({ ...entry, name: "", icon: "" })),
  ),
  fetchFailed: true,
};

function card(index, name, hues, players, rating) {
  return { universeId: 4_200_000_000 + index, placeId: 9_100_000_000 + index, name, icon: art(hues[0], hues[1]), players, rating };
}

export const discoverRows = [
  {
    id: "top-trending",
    title: "Top Trending",
    games: [
      card(0, "Volcano Escape", [10, 40], 48_213, 91),
      card(1, "Pizza Rush", [35, 5], 12_345, 88),
      card(2, "Neon Drift", [300, 200], 9_999, 0),
      card(3, "Cloud Kingdom", [195, 230], 1_234_567, 94),
      card(4, "Pet Parade", [330, 20], 999, 79),
      card(5, "Laser Tag Arena", [150, 280], 72_001, 85),
      card(6, "Bakery Story", [25, 340], 3_210, 90),
      card(7, "Deep Sea Dive", [210, 250], 15_800, 87),
    ],
  },
  {
    id: "top-playing-now",
    title: "Playing Now",
    games: [
      { ...card(10, "Dungeon Delvers", [20, 350], 230_400, 93), universeId: playedGames[2].universeId },
      card(11, "Retro Bowling", [50, 0], 4_500, 82),
      card(12, "Snowball Fight", [190, 220], 61_000, 89),
      card(13, "Train Simulator", [100, 60], 2_000_000, 86),
      card(14, "Haunted Hotel", [270, 300], 18_900, 90),
    ],
  },
];

export const profileFull = {
  userId: 1_482_337_901,
  name: "nova_runs",
  displayName: "Nova",
  verified: true,
  avatar: art(285, 205),
  friends: 184,
  followers: 12_480,
  following: 96,
  fetched: NOW - 120,
};

export const releaseNotes = "# Vask 0.2.0\n\n- Cloud sync for mods, crosshairs and preferences\n- Faster home page\n    indented line kept as written";

export const releaseInfo = {
  unseen: { version: "0.2.0", notes: releaseNotes, unseen: true },
  seen: { version: "0.2.0", notes: releaseNotes, unseen: false },
};

export const updateCheck = {
  none: { current: "0.2.0", version: null, notes: null, pub_date: null },
  offered: {
    current: "0.2.0",
    version: "0.3.0",
    notes: "## Highlights\n- Overlay presets\n- Quicker mod apply",
    pub_date: "2026-12-01T10:00:00Z",
  },
};

const user = { id: "u_7f3a", email: "nova.runs@example.com", verified: true };

export const cloud = {
  signedOut: { configured: true, endpoint: "https://vask.example.net", user: null, online: false, remote: null, message: null, canUndo: false },
  notConfigured: { configured: false, endpoint: "", user: null, online: false, remote: null, message: null, canUndo: false },
  signedIn: {
    configured: true,
    endpoint: "https://vask.example.net",
    user,
    online: true,
    remote: { revision: 3, bytes: 1_572_864, updated: NOW - 2 * DAY },
    message: null,
    canUndo: true,
  },
  signedInEmpty: {
    configured: true,
    endpoint: "https://vask.example.net",
    user,
    online: true,
    remote: { revision: 0, bytes: 0, updated: null },
    message: null,
    canUndo: false,
  },
  offline: {
    configured: true,
    endpoint: "https://vask.example.net",
    user,
    online: false,
    remote: null,
    message: "You're offline. Everything saved on this PC is still available.",
    canUndo: false,
  },
};

export const deviceSignIn = { url: "https://vask.example.net/account", userCode: "KQ7M-2XWD-9RTB-4HCF", expiresIn: 600 };
