// Overlay replies in the shapes the native side sends.
import { overlay } from "./fixtures.mjs";
import { gradientPng } from "./png.mjs";

export const tight = { shape: "cross", size: 5, thickness: 2, gap: 2, color: "#22d3ee", outline: 1, dot: true, dotSize: 2, opacity: 100, imageSize: 48 };
export const picture = gradientPng(32, 32, [255, 200, 0], [255, 40, 80]);

export { overlay };

/** A main window that opens on the overlay page; `overlay_set` answers with what it was given. */
export function overlayReplies(mainReplies, overrides = {}) {
  return mainReplies({
    initial_page: { reply: "overlay" },
    overlay_get: { reply: overlay },
    overlay_set: { reply: overlay },
    overlay_test: { reply: null },
    overlay_image: { reply: picture },
    ...overrides,
  });
}
