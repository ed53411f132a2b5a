import { afterEach, beforeEach, expect, test } from "vitest";
import { commandApi, failureText } from "./commands";

let sent: [string, unknown][] = [];

beforeEach(() => {
  sent = [];
  (globalThis as { window?: unknown }).window = {
    __VASK__: {
      label: "main",
      invoke: (command: string, args: unknown) => {
        sent.push([command, args]);
        return Promise.resolve(null);
      },
      listen: () => () => {},
    },
  };
});

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

const overlay = { enabled: false, crosshair: null, saved: [], hotkey: "Ctrl+Shift+B", notes: "" };
const session = { priority: "high", powerBoost: true, closeApps: ["a.exe"], resolution: [1920, 1080] as [number, number] };
const request = { kind: "skybox-preset", preset: "midnight", path: null, name: null, faces: null };

// The wire names and argument objects of every named call.
test.each([
  ["status", () => commandApi.status(), "status", {}],
  ["launch with a target", () => commandApi.launch("123"), "launch", { target: "123" }],
  ["launch without one", () => commandApi.launch(), "launch", { target: null }],
  ["home", () => commandApi.home(), "home", {}],
  ["profile", () => commandApi.profile(), "profile", {}],
  ["discover", () => commandApi.discover(), "discover", {}],
  ["search", () => commandApi.search(" ab "), "search", { query: " ab " }],
  ["initialPage", () => commandApi.initialPage(), "initial_page", {}],
  ["mods", () => commandApi.mods(), "mods_overview", {}],
  ["modToggle", () => commandApi.modToggle("m1", true), "mod_toggle", { id: "m1", enabled: true }],
  ["modDelete", () => commandApi.modDelete("m1"), "mod_delete", { id: "m1" }],
  ["modRename", () => commandApi.modRename("m1", "Sky"), "mod_rename", { id: "m1", name: "Sky" }],
  ["modExport", () => commandApi.modExport("m1", "/t/a.zip"), "mod_export", { id: "m1", path: "/t/a.zip" }],
  ["modUndoDelete", () => commandApi.modUndoDelete(), "mod_undo_delete", {}],
  ["modsDisableAll", () => commandApi.modsDisableAll(), "mods_disable_all", {}],
  ["modsRestoreStock", () => commandApi.modsRestoreStock(), "mods_restore_stock", {}],
  ["skyboxPresets", () => commandApi.skyboxPresets(), "skybox_presets", {}],
  ["cursorPresets", () => commandApi.cursorPresets(), "cursor_presets", {}],
  ["modCreate", () => commandApi.modCreate(request), "mod_create", request],
  ["perf", () => commandApi.perf(), "perf_get", {}],
  ["perfSetFlags", () => commandApi.perfSetFlags({ FFlagA: "true" }), "perf_set_flags", { flags: { FFlagA: "true" } }],
  ["perfPreset", () => commandApi.perfPreset("max"), "perf_preset", { name: "max" }],
  ["perfRenderer", () => commandApi.perfRenderer("vulkan"), "perf_renderer", { api: "vulkan" }],
  ["perfFps", () => commandApi.perfFps(null), "perf_fps", { cap: null }],
  ["perfPotato", () => commandApi.perfPotato(true), "perf_potato", { on: true }],
  ["perfSession", () => commandApi.perfSession(session), "perf_session", session],
  ["perfHdr", () => commandApi.perfHdr(false), "perf_hdr", { on: false }],
  ["perfColour", () => commandApi.perfColour("vivid"), "perf_colour", { name: "vivid" }],
  ["perfColourPreview", () => commandApi.perfColourPreview("flat"), "perf_colour_preview", { name: "flat" }],
  ["perfExport", () => commandApi.perfExport("/t/f.json"), "perf_export", { path: "/t/f.json" }],
  ["perfImport", () => commandApi.perfImport("/t/f.json"), "perf_import", { path: "/t/f.json" }],
  ["netInfo", () => commandApi.netInfo(), "net_info", {}],
  ["overlayGet", () => commandApi.overlayGet(), "overlay_get", {}],
  ["overlaySet", () => commandApi.overlaySet(overlay), "overlay_set", { overlay }],
  ["overlayTest", () => commandApi.overlayTest(), "overlay_test", {}],
  ["overlayImage", () => commandApi.overlayImage("/t/a.png"), "overlay_image", { path: "/t/a.png" }],
  ["toggleFavourite", () => commandApi.toggleFavourite(42), "toggle_favourite", { universeId: 42 }],
  ["setHandler", () => commandApi.setHandler(true), "set_handler", { enabled: true }],
  ["settings", () => commandApi.settings(), "get_settings", {}],
  ["setAccent", () => commandApi.setAccent("#112233"), "set_accent", { accent: "#112233" }],
])("%s sends %s", async (_name, call, command, args) => {
  await call();
  expect(sent).toEqual([[command, args]]);
});

test("the table covers the thirty-nine named calls", () => {
  expect(Object.keys(commandApi)).toHaveLength(39);
});

test.each([
  ["Invalid colour", "Invalid colour"],
  [new Error("boom"), "boom"],
  [42, "42"],
])("a failure value %j reaches the user as %j", (reason, text) => {
  expect(failureText(reason)).toBe(text);
});
