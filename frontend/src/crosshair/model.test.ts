import { describe, expect, test } from "vitest";
import { crosshairArms } from "./CrosshairView";
import { CROSSHAIR_LIBRARY, normaliseCrosshair } from "./model";

const classic = { ...CROSSHAIR_LIBRARY[0].crosshair, imageSize: 48 };

describe("normaliseCrosshair", () => {
  test.each([[null], [undefined], [5], ["cross"], [true], [[]], [[1, 2, 3]], [{}]])(
    "%j shows as Classic",
    (value) => {
      expect(normaliseCrosshair(value)).toEqual(classic);
    },
  );

  test.each([
    ["size", 60.5, 60],
    ["size", 0.5, 1],
    ["size", 2.5, 3],
    ["size", -0.5, 1],
    ["size", "12", 8],
    ["size", null, 8],
    ["size", true, 8],
    ["size", Number.POSITIVE_INFINITY, 8],
    ["size", Number.NaN, 8],
    ["opacity", 5, 10],
    ["opacity", 500, 100],
    ["gap", -3, 0],
    ["thickness", 13, 12],
    ["outline", 4.4, 4],
    ["dotSize", 0, 1],
    ["imageSize", 7, 8],
    ["imageSize", 181, 180],
  ])("%s stored as %j reads as %j", (key, stored, read) => {
    expect(normaliseCrosshair({ [key]: stored })[key as keyof typeof classic]).toBe(read);
  });

  test.each([
    [{ shape: "tee" }, "shape", "tee"],
    [{ shape: "Cross" }, "shape", "cross"],
    [{ shape: "star" }, "shape", "cross"],
    [{ color: "#ABCdef" }, "color", "#ABCdef"],
    [{ color: "#abcde" }, "color", "#00ff88"],
    [{ color: "00ff88" }, "color", "#00ff88"],
    [{ color: "#00ff88 " }, "color", "#00ff88"],
    [{ color: "#gg0000" }, "color", "#00ff88"],
  ])("%j gives %s %j", (stored, key, read) => {
    expect(normaliseCrosshair(stored)[key as "shape" | "color"]).toBe(read);
  });

  test.each([
    [true, true],
    [1, true],
    [-0.5, true],
    ["no", true],
    [{}, true],
    [[], true],
    [false, false],
    [0, false],
    ["", false],
    [null, false],
  ])("dot stored as %j is %s", (stored, on) => {
    expect(normaliseCrosshair({ dot: stored }).dot).toBe(on);
  });

  test.each([
    ["data:image/png;base64,AAAA", true],
    ["data:image/", true],
    ["DATA:image/png;base64,AAAA", false],
    ["https://example.test/a.png", false],
    [42, false],
  ])("image %j is kept: %s", (image, kept) => {
    const result = normaliseCrosshair({ image });
    expect("image" in result).toBe(kept);
    if (kept) expect(result.image).toBe(image);
  });

  test("keys come in their fixed order, the picture between opacity and imageSize", () => {
    const shuffled = { imageSize: 20, image: "data:image/png;base64,AA", opacity: 50, shape: "dot", extra: 1 };
    expect(Object.keys(normaliseCrosshair(shuffled))).toEqual([
      "shape", "size", "thickness", "gap", "color", "outline", "dot", "dotSize", "opacity", "image", "imageSize",
    ]);
    expect(JSON.stringify(normaliseCrosshair(null))).not.toContain("image\"");
  });
});

describe("crosshairArms", () => {
  const box = 200;
  test("the cross has right, left, lower and upper arms around the centre", () => {
    expect(crosshairArms(normaliseCrosshair({ size: 8, thickness: 2, gap: 4 }), box)).toEqual([
      { x: 104, y: 99, width: 8, height: 2 },
      { x: 88, y: 99, width: 8, height: 2 },
      { x: 99, y: 104, width: 2, height: 8 },
      { x: 99, y: 88, width: 2, height: 8 },
    ]);
  });

  test.each([
    ["tee", 3],
    ["x", 4],
    ["circle", 0],
    ["dot", 0],
  ])("%s has %d arms", (shape, count) => {
    expect(crosshairArms(normaliseCrosshair({ shape }), box)).toHaveLength(count);
  });
});
