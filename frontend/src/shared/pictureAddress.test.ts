import { expect, test } from "vitest";
import { pictureAddress } from "./pictureAddress";

test.each([
  ["https://t1.cdn.example/a/b.png?x=1&y=2#f", "/picture?address=https%3A%2F%2Ft1.cdn.example%2Fa%2Fb.png%3Fx%3D1%26y%3D2%23f"],
  ["HTTPS://cdn.example/%41 b", "/picture?address=HTTPS%3A%2F%2Fcdn.example%2F%2541%20b"],
  ["data:image/png;base64,AAAA", "data:image/png;base64,AAAA"],
  ["/assets/sky.png", "/assets/sky.png"],
  ["", ""],
])("%j is loaded from %j", (src, address) => {
  expect(pictureAddress(src)).toBe(address);
});
