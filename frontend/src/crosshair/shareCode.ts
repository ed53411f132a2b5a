import { CROSSHAIR_SHAPES, isOn, normaliseCrosshair, type Crosshair } from "./model";

const PREFIX = "VASK-";
const FORMAT_VERSION = 1;

function base64UrlFromText(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/=+$/, "").replace(/\+/g, "-").replace(/\//g, "_");
}

// The web platform's forgiving Base64 decoding: white space removed, one or two closing "="
// dropped when the length is a multiple of four, then only the alphabet and no remainder of one.
function textFromBase64(encoded: string): string | null {
  let data = encoded.replace(/[\t\n\f\r ]/g, "");
  if (data.length % 4 === 0) data = data.replace(/={1,2}$/, "");
  if (!/^[A-Za-z0-9+/]*$/.test(data) || data.length % 4 === 1) return null;
  const binary = atob(data);
  const bytes = Uint8Array.from(binary, (char) => char.charCodeAt(0));
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}

/** "VASK-" and the unpadded base64url of the ten-element array; never carries a picture. */
export function encodeCrosshairCode(crosshair: Crosshair): string {
  const shapeIndex = CROSSHAIR_SHAPES.findIndex((shape) => shape.id === crosshair.shape);
  const fields = [
    FORMAT_VERSION,
    shapeIndex,
    crosshair.size,
    crosshair.thickness,
    crosshair.gap,
    crosshair.color.slice(1),
    crosshair.outline,
    crosshair.dot ? 1 : 0,
    crosshair.dotSize,
    crosshair.opacity,
  ];
  return PREFIX + base64UrlFromText(JSON.stringify(fields));
}

/** The crosshair a share code holds, or null when the code is not valid. */
export function decodeCrosshairCode(code: string): Crosshair | null {
  let body = code.trim();
  if (body.slice(0, PREFIX.length).toUpperCase() === PREFIX) body = body.slice(PREFIX.length);
  const text = textFromBase64(body.replace(/-/g, "+").replace(/_/g, "/"));
  if (text === null) return null;
  let fields: unknown;
  try {
    fields = JSON.parse(text);
  } catch {
    return null;
  }
  if (!Array.isArray(fields) || fields.length < 10 || fields[0] !== FORMAT_VERSION) return null;
  const shape = typeof fields[1] === "number" ? CROSSHAIR_SHAPES[fields[1]]?.id : undefined;
  return normaliseCrosshair({
    shape,
    size: fields[2],
    thickness: fields[3],
    gap: fields[4],
    color: `#${String(fields[5])}`,
    outline: fields[6],
    dot: isOn(fields[7]),
    dotSize: fields[8],
    opacity: fields[9],
  });
}
