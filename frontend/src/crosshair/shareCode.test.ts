import { describe, expect, test } from "vitest";
import { CROSSHAIR_LIBRARY, normaliseCrosshair } from "./model";
import { decodeCrosshairCode, encodeCrosshairCode } from "./shareCode";

const CLASSIC_CODE = "VASK-WzEsMCw4LDIsNCwiMDBmZjg4IiwxLDAsMiwxMDBd";

function codeOf(value: unknown, prefix = "VASK-"): string {
  const base64 = Buffer.from(JSON.stringify(value), "utf8").toString("base64");
  return prefix + base64.replace(/=+$/, "").replace(/\+/g, "-").replace(/\//g, "_");
}

describe("encodeCrosshairCode", () => {
  test("Classic gives the published code", () => {
    expect(encodeCrosshairCode(normaliseCrosshair(CROSSHAIR_LIBRARY[0].crosshair))).toBe(CLASSIC_CODE);
  });

  test.each([[null], [7], [[1, 2]]])("a stored %j encodes as Classic", (stored) => {
    expect(encodeCrosshairCode(normaliseCrosshair(stored))).toBe(CLASSIC_CODE);
  });

  test("the colour's letter case is kept", () => {
    const upper = normaliseCrosshair({ ...CROSSHAIR_LIBRARY[0].crosshair, color: "#00FF88" });
    expect(encodeCrosshairCode(upper)).not.toBe(CLASSIC_CODE);
    expect(decodeCrosshairCode(encodeCrosshairCode(upper))?.color).toBe("#00FF88");
  });

  test("the code is base64url without padding", () => {
    for (const { crosshair } of CROSSHAIR_LIBRARY) {
      expect(encodeCrosshairCode(normaliseCrosshair(crosshair))).toMatch(/^VASK-[A-Za-z0-9_-]+$/);
    }
  });
});

describe("decodeCrosshairCode", () => {
  test.each(CROSSHAIR_LIBRARY.map((entry) => [entry.name, entry.crosshair]))("%s round-trips", (_name, crosshair) => {
    const normal = normaliseCrosshair(crosshair);
    expect(decodeCrosshairCode(encodeCrosshairCode(normal))).toEqual(normal);
  });

  test("a picture does not travel: the decoded crosshair has none and the default box", () => {
    const withImage = normaliseCrosshair({ shape: "x", image: "data:image/png;base64,AAAA", imageSize: 120 });
    const decoded = decodeCrosshairCode(encodeCrosshairCode(withImage));
    expect(decoded).not.toHaveProperty("image");
    expect(decoded?.imageSize).toBe(48);
    expect(decoded?.shape).toBe("x");
  });

  // "Bold" needs two padding characters, so it can show both the accepted and the surplus "=".
  const bold = normaliseCrosshair(CROSSHAIR_LIBRARY[7].crosshair);
  const boldCode = encodeCrosshairCode(bold);
  const boldPadding = "=".repeat((4 - ((boldCode.length - 5) % 4)) % 4);

  test.each([
    ["without the prefix", CLASSIC_CODE.slice(5)],
    ["with a lower-case prefix", `vask-${CLASSIC_CODE.slice(5)}`],
    ["with a mixed-case prefix", `VaSk-${CLASSIC_CODE.slice(5)}`],
    ["with white space around", `  ${CLASSIC_CODE}\n`],
    ["with white space inside", `${CLASSIC_CODE.slice(0, 12)} ${CLASSIC_CODE.slice(12)}`],
  ])("accepts a code %s", (_case, code) => {
    expect(decodeCrosshairCode(code)).toEqual(normaliseCrosshair(CROSSHAIR_LIBRARY[0].crosshair));
  });

  test("accepts a code with exactly its closing padding, refuses a surplus", () => {
    expect(boldPadding).toBe("==");
    expect(decodeCrosshairCode(boldCode + boldPadding)).toEqual(bold);
    expect(decodeCrosshairCode(`${boldCode + boldPadding}=`)).toBeNull();
    expect(decodeCrosshairCode(`${CLASSIC_CODE}=`)).toBeNull();
  });

  test.each([
    ["empty", ""],
    ["only the prefix", "VASK-"],
    ["a doubled prefix", `VASK-${CLASSIC_CODE}`],
    ["characters outside the alphabet", "VASK-WzEs*Cw4"],
    ["a length leaving a remainder of one", "VASK-WzEsM"],
    ["text that is not JSON", "VASK-Zm9v"],
    ["a JSON object", codeOf({ a: 1 })],
    ["a first element of text", codeOf(["1", 0, 8, 2, 4, "00ff88", 1, 0, 2, 100])],
    ["format version 2", codeOf([2, 0, 8, 2, 4, "00ff88", 1, 0, 2, 100])],
    ["nine elements", codeOf([1, 0, 8, 2, 4, "00ff88", 1, 0, 2])],
    ["bytes that are not UTF-8", "VASK-_w"],
  ])("refuses %s", (_case, code) => {
    expect(decodeCrosshairCode(code)).toBeNull();
  });

  test.each([
    ["shape index 7 loads as cross", [1, 7, 8, 2, 4, "00ff88", 1, 0, 2, 100], { shape: "cross" }],
    ["shape index as text is unset", [1, "2", 8, 2, 4, "00ff88", 1, 0, 2, 100], { shape: "cross" }],
    ["shape index 3 is the circle", [1, 3, 8, 2, 4, "00ff88", 1, 0, 2, 100], { shape: "circle" }],
    ["opacity 500 loads as 100", [1, 0, 8, 2, 4, "00ff88", 1, 0, 2, 500], { opacity: 100 }],
    ["a colour that is not six hex digits", [1, 0, 8, 2, 4, "00ff8", 1, 0, 2, 100], { color: "#00ff88" }],
    ["a colour given as a number", [1, 0, 8, 2, 4, 123456, 1, 0, 2, 100], { color: "#123456" }],
    ["size given as text takes the default", [1, 0, "20", 2, 4, "00ff88", 1, 0, 2, 100], { size: 8 }],
    ["dot given as text is on", [1, 0, 8, 2, 4, "00ff88", 1, "yes", 2, 100], { dot: true }],
    ["elements beyond the tenth are ignored", [1, 4, 8, 2, 4, "ffffff", 1, 1, 4, 100, "extra", 9], { shape: "dot", dotSize: 4 }],
  ])("%s", (_case, array, expected) => {
    expect(decodeCrosshairCode(codeOf(array))).toMatchObject(expected);
  });
});
