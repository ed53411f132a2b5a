import type { FlagSpec } from "../../shared/types";

/** The renderer the stored flags ask for, tested in the order the client would honour them. */
export function rendererShown(flags: Record<string, string>): string {
  if (flags.FFlagDebugGraphicsPreferVulkan === "true") return "vulkan";
  if (flags.FFlagDebugGraphicsPreferOpenGL === "true") return "opengl";
  if (flags.FFlagDebugGraphicsPreferD3D11 === "true") return "d3d11";
  return "auto";
}

/** Display modes smaller than the current one in either direction; all of them when it is unknown. */
export function offeredModes(
  modes: [number, number][],
  current: [number, number, number] | null,
): [number, number][] {
  if (!current) return modes;
  return modes.filter(([width, height]) => width < current[0] || height < current[1]);
}

/** The display's current mode; a display that reports no refresh rate (0) gets none rather than "0 Hz". */
export function currentModeText([width, height, rate]: readonly [number, number, number]): string {
  return rate > 0 ? `Now ${width} × ${height} at ${rate} Hz.` : `Now ${width} × ${height}.`;
}

/** The frame-rate cap written in the client's settings; without one the client runs uncapped. */
export function capText(fps: number | null): string {
  return fps === null ? "no cap" : `cap ${fps} fps`;
}

export function modeValue(mode: readonly [number, number] | null): string {
  return mode ? `${mode[0]}x${mode[1]}` : "";
}

export function modeFromValue(value: string): [number, number] | null {
  if (value === "") return null;
  const [width, height] = value.split("x").map(Number);
  return [width, height];
}

/** Stored flag names the client will not take, in the map's order. */
export function flagsOutsideTable(flags: Record<string, string>, allowed: FlagSpec[]): string[] {
  const known = new Set(allowed.map((spec) => spec.name));
  return Object.keys(flags).filter((name) => !known.has(name));
}

export function matchingFlags(allowed: FlagSpec[], search: string): FlagSpec[] {
  if (search.trim() === "") return allowed;
  const needle = search.toLowerCase();
  return allowed.filter((spec) => `${spec.label} ${spec.name} ${spec.desc}`.toLowerCase().includes(needle));
}

/** The flag map typed into the JSON editor, or null when the text is not a JSON object. */
export function flagsFromJson(text: string): Record<string, string> | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return null;
  const flags: Record<string, string> = {};
  for (const [name, value] of Object.entries(parsed)) {
    flags[name] = typeof value === "string" ? value : JSON.stringify(value);
  }
  return flags;
}

/**
 * What leaving a number box reports: `undefined` for nothing to send, `null` for removing the
 * flag, else the text to store. `shown` is what the box displays afterwards.
 */
export function numberBoxResult(
  text: string,
  stored: string | undefined,
  min: number,
  max: number,
): { shown: string; report: string | null | undefined } {
  if (text.trim() === "") return { shown: "", report: stored === undefined ? undefined : null };
  const number = Math.round(Number(text));
  if (Number.isNaN(number)) return { shown: stored ?? "", report: undefined };
  const clamped = String(Math.min(max, Math.max(min, number)));
  return { shown: clamped, report: clamped === stored ? undefined : clamped };
}
