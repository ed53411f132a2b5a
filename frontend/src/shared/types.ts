// Reply and argument shapes of the program's commands and events, with their wire names verbatim.

export interface Status {
  installed: boolean;
  version: string;
  hash: string;
  path: string;
  running: boolean;
  handler: boolean;
  /** The Wine prefix that holds every folder the client is looked for in; "" where the environment names one. */
  winePrefix: string;
  /** The folders the client is looked for in, in order. */
  searched: string[];
  /** The client found is a Windows program and no Wine is found to run it. */
  wineMissing: boolean;
  /**
   * What is said of each change of Vask's files that a start (or a change since) couldn't finish:
   * where it is kept and what to do. Absent from replies of programs that don't tell.
   */
  dataProblems?: string[];
}

export interface Settings {
  accent: string;
  favourites: number[];
  handlerWanted: boolean;
  protocolBackup: Record<string, string>;
}

export interface Profile {
  userId: number;
  name: string;
  displayName: string;
  verified: boolean;
  avatar: string;
  friends: number;
  followers: number;
  following: number;
  fetched: number;
}

export interface Card {
  universeId: number;
  placeId: number;
  name: string;
  icon: string;
  players: number;
  rating: number;
}

export interface Row {
  id: string;
  title: string;
  games: Card[];
}

export interface HomeGame {
  universeId: number;
  placeId: number;
  name: string;
  creator: string;
  description: string;
  icon: string;
  banner: string;
  lastPlayed: number;
  playtime: number;
  sessions: number;
  favourite: boolean;
}

export interface HomeSession {
  universeId: number;
  placeId: number;
  name: string;
  icon: string;
  start: number;
  duration: number;
}

export interface Home {
  games: HomeGame[];
  sessions: HomeSession[];
  totalPlaytime: number;
  totalSessions: number;
  /** A request for game details or pictures got no usable reply this time. */
  fetchFailed: boolean;
}

export interface ApplyReport {
  applied: number;
  restored: number;
  errors: string[];
}

/** A flag of Roblox's own file that Vask leaves there and does not keep, with why. */
export interface FlagLeft {
  name: string;
  reason: string;
}

/** What Vask leaves in Roblox's flag file: only the player can take those lines out. */
export interface FlagsLeftInFile {
  flagsLeft: FlagLeft[];
  /** Roblox's flag file; null when no client is installed. */
  flagsFile: string | null;
}

export type RestoreStockReport = ApplyReport & FlagsLeftInFile;

/**
 * A line of Roblox's flag file that the next start of Roblox through Vask (or change of flags)
 * replaces: a flag Vask doesn't have, or has with another value.
 */
export interface ForeignFlag {
  name: string;
  /** As the file holds it. */
  value: string;
  /** Vask's value, written in its place; null when the line goes. */
  stored: string | null;
}

export interface ModEntry {
  id: string;
  name: string;
  kind: string;
  enabled: boolean;
  preset: string;
  created: number;
  files: number;
  conflicts: string[];
}

export interface ModsOverview {
  mods: ModEntry[];
  replaced: number;
  version: string;
  removed: number;
  // Why the record of the replaced files can't be read, when it can't: no count is known then.
  ledgerError: string | null;
  // A change waits to reach Roblox's files (made while it was away, or files that failed).
  pending: boolean;
}

export interface Preset {
  id: string;
  name: string;
  preview: string;
}

export interface ModCreateRequest {
  kind: string;
  preset?: string | null;
  path?: string | null;
  name?: string | null;
  faces?: Record<string, string> | null;
  /** Asks for "mod-create-progress" events carrying this key while the mod is made. */
  progressKey?: string | null;
}

export interface PotatoPrev {
  flags: Record<string, string>;
  smooth: boolean;
  resolution: [number, number] | null;
}

export interface Perf {
  flags: Record<string, string>;
  preset: string;
  fpsCap: number | null;
  fpsOriginal: number | null;
  fpsOriginalText: string | null;
  priority: string;
  powerBoost: boolean;
  closeApps: string[];
  resolution: [number, number] | null;
  colour: string;
  potato: boolean;
  potatoPrev?: PotatoPrev;
  flagsOwner: string;
}

export interface FlagSpec {
  name: string;
  kind: "int" | "bool";
  category: string;
  label: string;
  desc: string;
  min: number;
  max: number;
}

export interface PerfState extends FlagsLeftInFile {
  perf: Perf;
  allowed: FlagSpec[];
  fps: number | null;
  renderer: string | null;
  renderSize: string | null;
  modes: [number, number][];
  currentMode: [number, number, number] | null;
  hdrSupported: boolean;
  hdrOn: boolean;
  apps: string[];
  smooth: boolean;
  colourSupported: boolean;
  /** A power service answers, so the power boost can work. */
  powerSupported: boolean;
  flagsForeign: ForeignFlag[];
}

export interface PerfSessionOptions {
  priority: string;
  powerBoost: boolean;
  closeApps: string[];
  resolution: [number, number] | null;
}

export interface NetInfo {
  ip: string;
  city: string;
  region: string;
  country: string;
  ping: number | null;
  pingTarget: string;
  playing: boolean;
}

export interface SavedCrosshair {
  name: string;
  crosshair: unknown;
}

/** The stored overlay settings; `crosshair` is any JSON value until it is normalised. */
export interface Overlay {
  enabled: boolean;
  crosshair: unknown;
  saved: SavedCrosshair[];
  hotkey: string;
  notes: string;
}

/** Payload of the "overlay-stats" event. */
export interface OverlayStats {
  cpu: number;
  ramUsed: number;
  ramTotal: number;
  gpu: number | null;
  gpuTemp: number | null;
  ping: number | null;
  pingDirect: boolean;
  session: number;
  fpsCap: number | null;
  playing: boolean;
}
