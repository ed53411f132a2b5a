// The crosshair model. The native side stores the crosshair as an opaque JSON value; every reader
// goes through `normaliseCrosshair`, so anything stored draws as a valid crosshair.

export type CrosshairShape = "cross" | "tee" | "x" | "circle" | "dot";

export interface Crosshair {
  shape: CrosshairShape;
  size: number;
  thickness: number;
  gap: number;
  color: string;
  outline: number;
  dot: boolean;
  dotSize: number;
  opacity: number;
  image?: string;
  imageSize: number;
}

/** The shapes in button order; the index is the shape's number in a share code. */
export const CROSSHAIR_SHAPES: readonly { id: CrosshairShape; label: string }[] = [
  { id: "cross", label: "Cross" },
  { id: "tee", label: "T" },
  { id: "x", label: "X" },
  { id: "circle", label: "Circle" },
  { id: "dot", label: "Dot" },
];

const DEFAULT_COLOR = "#00ff88";

type WholeField = "size" | "thickness" | "gap" | "outline" | "dotSize" | "opacity" | "imageSize";

const WHOLE_FIELDS: Record<WholeField, { min: number; max: number; fallback: number }> = {
  size: { min: 1, max: 60, fallback: 8 },
  thickness: { min: 1, max: 12, fallback: 2 },
  gap: { min: 0, max: 40, fallback: 4 },
  outline: { min: 0, max: 4, fallback: 1 },
  dotSize: { min: 1, max: 12, fallback: 2 },
  opacity: { min: 10, max: 100, fallback: 100 },
  imageSize: { min: 8, max: 180, fallback: 48 },
};

/** Whether a stored value counts as "on": true, a non-zero number, non-empty text, any object or array. */
export function isOn(value: unknown): boolean {
  if (value === true) return true;
  if (typeof value === "number") return value !== 0 && !Number.isNaN(value);
  if (typeof value === "string") return value !== "";
  return typeof value === "object" && value !== null;
}

function whole(value: unknown, field: WholeField): number {
  const { min, max, fallback } = WHOLE_FIELDS[field];
  if (typeof value !== "number" || !Number.isFinite(value)) return fallback;
  return Math.min(max, Math.max(min, Math.floor(value + 0.5)));
}

/** Turns any JSON value into a valid crosshair, keys in their fixed order. */
export function normaliseCrosshair(value: unknown): Crosshair {
  const source: Record<string, unknown> =
    typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  const shape = CROSSHAIR_SHAPES.find((entry) => entry.id === source.shape)?.id ?? "cross";
  const color =
    typeof source.color === "string" && /^#[0-9a-fA-F]{6}$/.test(source.color) ? source.color : DEFAULT_COLOR;
  const result: Crosshair = {
    shape,
    size: whole(source.size, "size"),
    thickness: whole(source.thickness, "thickness"),
    gap: whole(source.gap, "gap"),
    color,
    outline: whole(source.outline, "outline"),
    dot: isOn(source.dot),
    dotSize: whole(source.dotSize, "dotSize"),
    opacity: whole(source.opacity, "opacity"),
  } as Crosshair;
  if (typeof source.image === "string" && source.image.startsWith("data:image/")) result.image = source.image;
  result.imageSize = whole(source.imageSize, "imageSize");
  return result;
}

export interface LibraryCrosshair {
  name: string;
  crosshair: Omit<Crosshair, "image" | "imageSize">;
}

function entry(
  name: string,
  shape: CrosshairShape,
  size: number,
  thickness: number,
  gap: number,
  color: string,
  outline: number,
  dot: boolean,
  dotSize: number,
  opacity: number,
): LibraryCrosshair {
  return { name, crosshair: { shape, size, thickness, gap, color, outline, dot, dotSize, opacity } };
}

/** The built-in crosshairs in display order, stored with exactly these nine keys. */
export const CROSSHAIR_LIBRARY: readonly LibraryCrosshair[] = [
  entry("Classic", "cross", 8, 2, 4, "#00ff88", 1, false, 2, 100),
  entry("Dot", "dot", 8, 2, 4, "#ffffff", 1, true, 4, 100),
  entry("Tight", "cross", 5, 2, 2, "#22d3ee", 1, true, 2, 100),
  entry("Ring", "circle", 9, 2, 4, "#ffffff", 1, true, 2, 100),
  entry("Tee", "tee", 9, 2, 3, "#facc15", 1, false, 2, 100),
  entry("X", "x", 7, 2, 3, "#f43f5e", 1, false, 2, 100),
  entry("Wide", "cross", 14, 1, 8, "#ffffff", 0, false, 2, 85),
  entry("Bold", "cross", 10, 4, 5, "#a78bfa", 2, false, 2, 100),
];
