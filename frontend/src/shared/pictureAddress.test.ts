import { afterEach, expect, test } from "vitest";
import { pictureAddress, pictureSize } from "./pictureAddress";

test.each([
  ["https://t1.cdn.example/a/b.png?x=1&y=2#f", "/picture?address=https%3A%2F%2Ft1.cdn.example%2Fa%2Fb.png%3Fx%3D1%26y%3D2%23f"],
  ["HTTPS://cdn.example/%41 b", "/picture?address=HTTPS%3A%2F%2Fcdn.example%2F%2541%20b"],
  ["data:image/png;base64,AAAA", "data:image/png;base64,AAAA"],
  ["/assets/sky.png", "/assets/sky.png"],
  ["", ""],
])("%j is loaded from %j", (src, address) => {
  expect(pictureAddress(src)).toBe(address);
});

test.each([
  [1, 32],
  [32, 32],
  [32.5, 48],
  [40, 48],
  [146, 160],
  [161, 192],
  [292, 384],
  [512, 512],
  [513, undefined],
  [2000, undefined],
])("a picture shown %d device pixels large is asked for at %j", (shown, size) => {
  expect(pictureSize(shown)).toBe(size);
});

afterEach(() => {
  delete (globalThis as { devicePixelRatio?: number }).devicePixelRatio;
});

test.each([
  [undefined, 146, "&size=160"],
  [1, 40, "&size=48"],
  [2, 146, "&size=384"],
  [1.5, 72, "&size=128"],
  [4, 146, ""],
])("at a device pixel ratio of %j, a picture shown %d CSS pixels large is asked for with %j", (ratio, shown, query) => {
  if (ratio !== undefined) (globalThis as { devicePixelRatio?: number }).devicePixelRatio = ratio;
  const address = "/picture?address=https%3A%2F%2Fcdn.example%2Ficon.png";
  expect(pictureAddress("https://cdn.example/icon.png", shown)).toBe(address + query);
  expect(pictureAddress("data:image/png;base64,AAAA", shown)).toBe("data:image/png;base64,AAAA");
});
