import type { DialogFilter } from "../../bridge";

export const FPS_CAPS = [60, 120, 144, 165, 240] as const;

export const FLAG_PRESETS = [
  { id: "potato", label: "Potato", tooltip: "Lowest everything" },
  { id: "balanced", label: "Balanced", tooltip: "Lighter grass and textures" },
  { id: "max", label: "Max quality", tooltip: "Highest level and textures" },
] as const;

export const JSON_FILE_FILTER: DialogFilter[] = [{ name: "JSON", extensions: ["json"] }];

export type Option = readonly [value: string, label: string];

export const RENDERER_OPTIONS: readonly Option[] = [
  ["auto", "Auto"],
  ["d3d11", "D3D11"],
  ["vulkan", "Vulkan"],
  ["opengl", "OpenGL"],
];

export const COLOUR_OPTIONS: readonly Option[] = [
  ["off", "Off"],
  ["vivid", "Vivid"],
  ["flat", "Flat"],
  ["cinematic", "Cinematic"],
];

export const PRIORITY_OPTIONS: readonly Option[] = [
  ["normal", "Normal"],
  ["above", "Above"],
  ["high", "High"],
];

export const NET_INFO_INTERVAL_MS = 5_000;

// How often the programs offered to close are asked for again while their list is open, so one
// started meanwhile is offered without reopening the page.
export const APPS_REFRESH_MS = 3_000;
