// Replies in the exact shapes the native side sends.

// Where a client is looked for in the default Wine prefix, and with LOCALAPPDATA set.
const inPrefix = {
  winePrefix: "/home/player/.wine",
  searched: ["/home/player/.wine/drive_c/users/player/AppData/Local/Roblox/Versions", "/home/player/.wine/drive_c/Program Files (x86)/Roblox/Versions"],
};
const inLocalAppData = {
  winePrefix: "",
  searched: ["/home/player/games/Roblox/Versions", "/home/player/.wine/drive_c/Program Files (x86)/Roblox/Versions"],
};

export const status = {
  ready: { installed: true, version: "0.655.0.6550806", hash: "version-3f2b7c1d9e8a4b60", path: "/games/Roblox/Versions/version-3f2b7c1d9e8a4b60", running: false, handler: true, ...inPrefix, wineMissing: false },
  running: { installed: true, version: "0.655.0.6550806", hash: "version-3f2b7c1d9e8a4b60", path: "/games/Roblox/Versions/version-3f2b7c1d9e8a4b60", running: true, handler: true, ...inPrefix, wineMissing: false },
  missingButRunning: { installed: false, version: "", hash: "", path: "", running: true, handler: false, ...inPrefix, wineMissing: false },
  missing: { installed: false, version: "", hash: "", path: "", running: false, handler: false, ...inPrefix, wineMissing: false },
  missingInLocalAppData: { installed: false, version: "", hash: "", path: "", running: false, handler: false, ...inLocalAppData, wineMissing: false },
  wineMissing: { installed: true, version: "0.655.0.6550806", hash: "version-3f2b7c1d9e8a4b60", path: "/games/Roblox/Versions/version-3f2b7c1d9e8a4b60", running: false, handler: true, ...inPrefix, wineMissing: true },
};

export const settings = { accent: "#22c55e", favourites: [4924922222], handlerWanted: true, protocolBackup: {} };

export const profile = {
  userId: 261,
  name: "builder_261",
  displayName: "<b>Builder</b>",
  verified: false,
  avatar: "",
  friends: 12,
  followers: 3400,
  following: 7,
  fetched: 1765700000,
};

export const classic = { color: "#00ff88", dot: false, dotSize: 2, gap: 4, opacity: 100, outline: 1, shape: "cross", size: 8, thickness: 2 };
export const ring = { color: "#ffffff", dot: true, dotSize: 2, gap: 4, opacity: 100, outline: 1, shape: "circle", size: 9, thickness: 2 };

export const overlay = {
  enabled: true,
  crosshair: classic,
  saved: [
    { name: "Classic", crosshair: classic },
    { name: "Ring", crosshair: ring },
  ],
  hotkey: "Ctrl+Shift+B",
  notes: "rotate at 3",
};

export const stats = {
  cpu: 91,
  ramUsed: 12288,
  ramTotal: 16384,
  gpu: 76,
  gpuTemp: 0,
  ping: 42,
  pingDirect: false,
  session: 3725,
  fpsCap: 240,
  playing: true,
};

export const netInfo = { ip: "128.116.0.1", city: "Frankfurt", region: "Hesse", country: "DE", ping: 42, pingTarget: "datacenter", playing: true };

export const cards = Array.from({ length: 8 }, (_, index) => ({
  universeId: 1000 + index,
  placeId: 5000 + index,
  name: `Game ${index + 1}`,
  icon: "",
  players: 1234 * (index + 1),
  rating: index === 0 ? 0 : 80 + index,
}));

/** The replies of a main window whose start sequence answers everything at once. */
export function mainReplies(overrides = {}) {
  return {
    get_settings: { reply: settings },
    status: { reply: status.ready },
    profile: { reply: profile },
    initial_page: { reply: null },
    launch: { reply: null },
    search: { reply: cards },
    ...overrides,
  };
}
