import { easeOut } from "motion/react";

// The carousel's slow motions (the picture's zoom, the dot's bar, the fade between pictures) move in
// a few steps, each set by its own timer. The main window paints without the GPU, and any change
// inside the slide costs a repaint of its whole area in the web process and again in the window,
// about 20 ms of CPU whatever is drawn there: a smooth animation, or a stepped CSS one (WebKit still
// runs every frame for it), keeps that going many times a second. Between two timed steps the page
// does no work at all.

/** A step: the value set `at` ms after the motion starts. */
export type Step<T> = { at: number; value: T };

export const ZOOM_MS = 16_000;
export const BAR_MS = 7_000;
export const FADE_MS = 800;

// The zoom moves the picture's right edge about 21 px and its top and bottom about 15 px on a
// 880 px slide (the left edge moves more, under the slide's opaque shade): a step of 1/24 of the way
// is under a pixel where the picture shows.
const ZOOM_STEPS = 24;
// The 36 px bar grows 3 px at a time.
const BAR_STEPS = 12;
// 160 ms apart: the new picture comes through in visible stages, but five repaints instead of fifty.
const FADE_STEPS = 5;

/** Where CSS's "ease-out" (motion's `easeOut`) reaches `progress`: the share of the time it takes. */
export function easeOutTimeOf(progress: number): number {
  let low = 0;
  let high = 1;
  for (let round = 0; round < 40; round += 1) {
    const middle = (low + high) / 2;
    if (easeOut(middle) < progress) low = middle;
    else high = middle;
  }
  return (low + high) / 2;
}

/** The picture's transform at a share `progress` of the zoom: 102 % at rest to 110 % moved up and left. */
export function zoomTransform(progress: number): string {
  const scale = 1.02 + 0.08 * progress;
  const round = (value: number) => Number(value.toFixed(4));
  return `scale(${round(scale)}) translate(${round(-1.5 * progress)}%, ${round(-1 * progress)}%)`;
}

/** The zoom over 16 s, easing out: equal shares of the way, each at the moment the curve reaches it. */
export const ZOOM: readonly Step<string>[] = Array.from({ length: ZOOM_STEPS + 1 }, (_, step) => {
  const progress = step / ZOOM_STEPS;
  return { at: Math.round(easeOutTimeOf(progress) * ZOOM_MS), value: zoomTransform(progress) };
});

/** The bar's width over 7 s at an even pace. */
export const BAR: readonly Step<string>[] = Array.from({ length: BAR_STEPS + 1 }, (_, step) => ({
  at: Math.round((step / BAR_STEPS) * BAR_MS),
  value: `scaleX(${Number((step / BAR_STEPS).toFixed(4))})`,
}));

/** The new picture's opacity over 0.8 s, easing out. */
export const FADE: readonly Step<string>[] = Array.from({ length: FADE_STEPS + 1 }, (_, step) => ({
  at: Math.round((step / FADE_STEPS) * FADE_MS),
  value: String(Number(easeOut(step / FADE_STEPS).toFixed(3))),
}));

/**
 * Plays `steps` (the first at 0 ms) by calling `apply` with each value when it is due, one timer
 * per step; a timer that fires late applies the step due by then, so a busy page never falls
 * behind. With `skip` the last step is applied at once. Returns the call that stops it.
 */
export function playSteps<T>(steps: readonly Step<T>[], apply: (value: T) => void, skip = false): () => void {
  if (skip) {
    apply(steps[steps.length - 1].value);
    return () => {};
  }
  const start = performance.now();
  let next = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const tick = () => {
    const elapsed = performance.now() - start;
    while (next < steps.length && steps[next].at <= elapsed) next += 1;
    apply(steps[Math.max(next - 1, 0)].value);
    if (next < steps.length) timer = setTimeout(tick, steps[next].at - elapsed);
  };
  tick();
  return () => clearTimeout(timer);
}
