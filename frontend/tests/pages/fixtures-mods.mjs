// Mods replies in the shapes the native side sends.
import { gradientPng } from "./png.mjs";

const SKIES = [
  ["midnight", "Midnight", [10, 14, 40], [40, 30, 90]],
  ["sunset", "Sunset", [250, 140, 60], [120, 40, 90]],
  ["vapor", "Vaporwave", [255, 110, 200], [80, 220, 255]],
  ["nebula", "Nebula", [60, 20, 90], [200, 80, 160]],
  ["day", "Clear Day", [110, 180, 255], [220, 240, 255]],
  ["aurora", "Aurora", [10, 40, 50], [60, 230, 160]],
  ["bloodmoon", "Blood Moon", [40, 0, 0], [180, 20, 20]],
  ["void", "Void", [0, 0, 0], [20, 20, 24]],
  ["ocean", "Blue Hour", [20, 40, 110], [70, 110, 190]],
  ["lunar", "Lunar", [30, 30, 40], [160, 160, 180]],
  ["ember", "Ember", [60, 10, 0], [250, 120, 30]],
  ["arctic", "Arctic", [200, 230, 255], [240, 250, 255]],
];

export const skyPresets = SKIES.map(([id, name, top, bottom]) => ({ id, name, preview: gradientPng(320, 180, top, bottom) }));

const CURSORS = [
  ["dot", "Dot"],
  ["ring", "Ring"],
  ["cross", "Cross"],
  ["diamond", "Diamond"],
  ["chevron", "Chevron"],
  ["tiny", "Tiny"],
  ["square", "Square"],
];

export const cursorPresets = CURSORS.map(([id, name], index) => ({
  id,
  name,
  preview: gradientPng(64, 64, [255, 255, 255], [80 + index * 20, 80, 200]),
}));

const mod = (id, name, kind, enabled, preset, created, files, conflicts = []) => ({ id, name, kind, enabled, preset, created, files, conflicts });

export const overview = {
  mods: [
    mod("m-sunset", "Sunset sky", "skybox", true, "sunset", 1765600000, 6),
    mod("m-midnight", "Midnight sky", "skybox", false, "midnight", 1765600100, 6),
    mod("m-ring", "Ring cursor", "cursor", true, "ring", 1765600200, 2),
    mod("m-oof", "oof (death sound)", "sound", false, "", 1765600300, 1),
    mod("m-pack", "Clean UI <b>pack</b>", "pack", true, "", 1765600400, 41, ["Ring cursor"]),
    mod("m-odd", "Mystery", "shader", false, "", 1765600500, 3),
    mod("m-smooth", "Smooth textures", "textures", false, "smooth", 1765600600, 1),
  ],
  replaced: 9,
  version: "version-3f2b7c1d9e8a4b60",
  removed: 1,
  ledgerError: null,
  pending: false,
};

export const cleanReport = { applied: 2, restored: 1, errors: [] };
export const failedReport = {
  applied: 0,
  restored: 0,
  errors: ["content/sky/sky512_ft.tex: access denied", "content/sky/sky512_bk.tex: access denied", "content/sky/sky512_lf.tex: access denied"],
};

/** A main window that opens on the mods page with every mods command answering. */
export function modsReplies(mainReplies, overrides = {}) {
  return mainReplies({
    initial_page: { reply: "mods" },
    mods_overview: { reply: overview },
    skybox_presets: { reply: skyPresets },
    cursor_presets: { reply: cursorPresets },
    mod_toggle: { reply: cleanReport },
    mod_create: { reply: cleanReport },
    mod_delete: { reply: cleanReport },
    mod_undo_delete: { reply: cleanReport },
    mods_disable_all: { reply: cleanReport },
    mods_restore_stock: { reply: cleanReport },
    mod_rename: { reply: null },
    mod_export: { reply: null },
    ...overrides,
  });
}
