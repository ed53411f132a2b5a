import { invoke } from "../bridge";
import type {
  ApplyReport,
  Card,
  Home,
  ModCreateRequest,
  ModsOverview,
  NetInfo,
  Overlay,
  PerfSessionOptions,
  PerfState,
  Preset,
  Profile,
  RestoreStockReport,
  Row,
  Settings,
  Status,
} from "./types";

// One typed method per command; each resolves to the command's reply or rejects with its
// failure text. Command and argument names are the program's wire names.
export const commandApi = {
  status: () => invoke<Status>("status"),
  launch: (target?: string | null) => invoke<null>("launch", { target: target ?? null }),
  home: () => invoke<Home>("home"),
  profile: () => invoke<Profile | null>("profile"),
  discover: () => invoke<Row[]>("discover"),
  search: (query: string) => invoke<Card[]>("search", { query }),
  initialPage: () => invoke<string | null>("initial_page"),

  mods: () => invoke<ModsOverview>("mods_overview"),
  modToggle: (id: string, enabled: boolean) => invoke<ApplyReport>("mod_toggle", { id, enabled }),
  modDelete: (id: string) => invoke<ApplyReport>("mod_delete", { id }),
  modRename: (id: string, name: string) => invoke<null>("mod_rename", { id, name }),
  modExport: (id: string, path: string) => invoke<null>("mod_export", { id, path }),
  modUndoDelete: () => invoke<ApplyReport>("mod_undo_delete"),
  modsDisableAll: () => invoke<ApplyReport>("mods_disable_all"),
  modsRestoreStock: () => invoke<RestoreStockReport>("mods_restore_stock"),
  skyboxPresets: () => invoke<Preset[]>("skybox_presets"),
  cursorPresets: () => invoke<Preset[]>("cursor_presets"),
  modCreate: (request: ModCreateRequest) =>
    invoke<ApplyReport>("mod_create", request as unknown as Record<string, unknown>),

  perf: () => invoke<PerfState>("perf_get"),
  perfSetFlags: (flags: Record<string, string>) => invoke<null>("perf_set_flags", { flags }),
  perfPreset: (name: string) => invoke<null>("perf_preset", { name }),
  perfRenderer: (api: string) => invoke<null>("perf_renderer", { api }),
  perfFps: (cap: number | null) => invoke<null>("perf_fps", { cap }),
  perfPotato: (on: boolean) => invoke<null>("perf_potato", { on }),
  perfSession: (options: PerfSessionOptions) =>
    invoke<null>("perf_session", options as unknown as Record<string, unknown>),
  perfHdr: (on: boolean) => invoke<boolean>("perf_hdr", { on }),
  perfColour: (name: string) => invoke<null>("perf_colour", { name }),
  perfColourPreview: (name: string) => invoke<null>("perf_colour_preview", { name }),
  perfExport: (path: string) => invoke<null>("perf_export", { path }),
  perfImport: (path: string) => invoke<number>("perf_import", { path }),
  netInfo: () => invoke<NetInfo | null>("net_info"),

  overlayGet: () => invoke<Overlay>("overlay_get"),
  overlaySet: (overlay: Overlay) => invoke<Overlay>("overlay_set", { overlay }),
  overlayTest: () => invoke<null>("overlay_test"),
  overlayImage: (path: string) => invoke<string>("overlay_image", { path }),

  toggleFavourite: (universeId: number) => invoke<boolean>("toggle_favourite", { universeId }),
  setHandler: (enabled: boolean) => invoke<boolean>("set_handler", { enabled }),
  settings: () => invoke<Settings>("get_settings"),
  setAccent: (accent: string) => invoke<null>("set_accent", { accent }),
};

/** A failed command's value as the user sees it: its text unchanged. */
export function failureText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}
