// Performance replies in the shapes the native side sends.

const row = (name, kind, category, label, desc, min, max) => ({ name, kind, category, label, desc, min, max });

export const allowed = [
  row("DFIntDebugFRMQualityLevelOverride", "int", "Rendering", "Graphics quality override", "Forces the graphics quality level (1 lowest, 21 highest), whatever the in-game slider says.", 1, 21),
  row("DFFlagTextureQualityOverrideEnabled", "bool", "Rendering", "Override texture quality", "Lets the texture quality setting below take effect.", 0, 1),
  row("DFIntTextureQualityOverride", "int", "Rendering", "Texture quality", "0 is the blurriest and lightest, 3 the sharpest. Needs the override above switched on.", 0, 3),
  row("FIntDebugForceMSAASamples", "int", "Rendering", "Anti-aliasing samples", "Edge smoothing. 1 turns it off, 2, 4 or 8 smooth more and cost more.", 0, 8),
  row("FFlagDebugSkyGray", "bool", "Rendering", "Grey sky", "Replaces the sky with flat grey in every game.", 0, 1),
  row("DFFlagDebugPauseVoxelizer", "bool", "Rendering", "Pause voxel lighting", "Stops lighting from updating as the world changes. Lighter, but light can look stale.", 0, 1),
  row("FIntFRMMaxGrassDistance", "int", "Rendering", "Grass draw distance (max)", "How far away grass is drawn. 0 removes terrain grass.", 0, 2000),
  row("FIntFRMMinGrassDistance", "int", "Rendering", "Grass draw distance (min)", "Grass distance at the lowest quality level. 0 removes it.", 0, 2000),
  row("FFlagDebugGraphicsPreferD3D11", "bool", "Rendering", "Prefer Direct3D 11", "Asks Roblox to render with Direct3D 11, its default, which Wine turns into OpenGL or Vulkan.", 0, 1),
  row("FFlagDebugGraphicsPreferVulkan", "bool", "Rendering", "Prefer Vulkan", "Asks Roblox to render with Vulkan.", 0, 1),
  row("FFlagDebugGraphicsPreferOpenGL", "bool", "Rendering", "Prefer OpenGL", "Asks Roblox to render with OpenGL.", 0, 1),
  row("DFFlagDisableDPIScale", "bool", "Rendering", "Ignore Wine's display scaling", "Renders at the screen's real pixels instead of following the DPI set in Wine's configuration.", 0, 1),
  row("FFlagHandleAltEnterFullscreenManually", "bool", "Rendering", "Manual Alt+Enter fullscreen", "Changes how Alt+Enter switches fullscreen; can help with fullscreen glitches.", 0, 1),
  row("DFIntCSGLevelOfDetailSwitchingDistance", "int", "Geometry", "Union detail distance", "Distance at which unions drop from full to reduced detail. 0 reduces them immediately.", 0, 10000),
  row("DFIntCSGLevelOfDetailSwitchingDistanceL12", "int", "Geometry", "Union detail distance (level 1 to 2)", "Distance for the next detail step down.", 0, 10000),
  row("DFIntCSGLevelOfDetailSwitchingDistanceL23", "int", "Geometry", "Union detail distance (level 2 to 3)", "Distance for the next detail step down.", 0, 10000),
  row("DFIntCSGLevelOfDetailSwitchingDistanceL34", "int", "Geometry", "Union detail distance (level 3 to 4)", "Distance for the lowest detail step.", 0, 10000),
  row("FIntGrassMovementReducedMotionFactor", "int", "User interface", "Grass movement", "How much grass sways, in percent. 0 keeps it still.", 0, 100),
];

export const perf = {
  flags: {
    DFFlagDebugPauseVoxelizer: "false",
    DFIntTextureQualityOverride: "0",
    FFlagDebugGraphicsPreferVulkan: "true",
    FIntFRMMaxGrassDistance: "abc",
    FIntFRMMinGrassDistance: "7",
    FLogNetwork: "7",
  },
  preset: "balanced",
  fpsCap: 144,
  fpsOriginal: 60,
  fpsOriginalText: "60",
  priority: "high",
  powerBoost: true,
  closeApps: ["Discord.exe"],
  resolution: [1600, 900],
  colour: "vivid",
  potato: false,
  flagsOwner: "version-3f2b7c1d9e8a4b60",
};

export const snapshot = {
  perf,
  allowed,
  fps: 144,
  renderer: "vulkan",
  renderSize: "1920x1080",
  modes: [
    [1920, 1080],
    [1920, 900],
    [1680, 1050],
    [1600, 900],
    [1280, 720],
  ],
  currentMode: [1920, 1080, 144],
  hdrSupported: true,
  hdrOn: false,
  apps: ["chrome.exe", "Discord.exe", "Spotify.exe"],
  smooth: false,
  colourSupported: true,
  powerSupported: true,
  flagsLeft: [],
  flagsFile: "/home/player/.wine/drive_c/users/player/AppData/Local/Roblox/Versions/version-3f2b7c1d9e8a4b60/ClientSettings/ClientAppSettings.json",
  flagsForeign: [],
};

export const netInfo = { ip: "128.116.0.1", city: "Frankfurt", region: "Hesse", country: "DE", ping: 42, pingTarget: "datacenter", playing: true };

/** A main window that opens on the performance page with every performance command answering. */
export function perfReplies(mainReplies, overrides = {}) {
  return mainReplies({
    initial_page: { reply: "performance" },
    perf_get: { reply: snapshot },
    net_info: { reply: netInfo },
    perf_set_flags: { reply: null },
    perf_preset: { reply: null },
    perf_renderer: { reply: null },
    perf_fps: { reply: null },
    perf_potato: { reply: null },
    perf_session: { reply: null },
    perf_hdr: { reply: true },
    perf_colour: { reply: null },
    perf_colour_preview: { reply: null },
    perf_export: { reply: null },
    perf_import: { reply: 3 },
    ...overrides,
  });
}
