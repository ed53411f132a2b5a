import { cubicBezier, easeOut } from "motion/react";
import { flushSync } from "react-dom";
import { EASE } from "../../shared/motion";

// The carousel's slow motions (the picture's zoom, the dot's bar, the fade between pictures) move in
// a few timed steps. The main window paints without the GPU: each update is painted into a fresh
// shared buffer the size of what changed, which the window then copies, so the cost follows the
// area, whatever is drawn there, on top of a few ms that every update costs however small it is.
// A step that moves the picture repaints the whole slide. A smooth animation, or a stepped CSS one
// (WebKit still runs every frame for it), keeps that going many times a second. Between two timed
// steps the page does no work at all. The slide's text changes the same way, and all of them keep
// to one clock counted from the slide's coming, whose one timer takes every step due at a moment
// in one task, so that steps falling together share one repaint.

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
// Every second frame of the text's change, so the two share their repaints.
const FADE_STEPS = 5;
const FADE_STEP_MS = FADE_MS / FADE_STEPS;

// The slide's text changes in frames 80 ms apart (12.5 a second) on the same clock as the picture's
// fade, where motion would repaint the text at every display frame: about a dozen repaints per
// change instead of some fifty.
export const TEXT_FRAME_MS = 80;
// The old block fades out over two frames; the new one's parts then come in.
export const TEXT_EXIT_MS = 2 * TEXT_FRAME_MS;
export const PART_MS = 450;
export const PART_GAP_MS = 60;
export const PART_RISE_PX = 14;
// The text frames of a change end by then (the last, the entrance's own end, at most 50 ms later).
const CHANGE_FRAMES_MS = 800;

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

/**
 * Where a step due `at` ms after a slide came falls on the carousel's clock: within the change of
 * slide, on the next step of the picture's fade (every second text frame); later, on the next step
 * of the dot's bar. A step that falls on a moment when something else is repainted anyway costs
 * nothing of its own; one that moves the whole picture is best put where the whole picture is
 * repainted, so not on a text frame, which repaints only the text.
 */
export function onCarouselClock(at: number): number {
  if (at <= CHANGE_FRAMES_MS) return Math.ceil(at / FADE_STEP_MS) * FADE_STEP_MS;
  // A bar step is rounded to the ms, so the one found may lie just before `at`.
  const step = Math.ceil((at / BAR_MS) * BAR_STEPS);
  return barTime(barTime(step - 1) >= at ? step - 1 : step);
}

const barTime = (step: number) => Math.round((step / BAR_STEPS) * BAR_MS);

/**
 * `steps` moved onto the carousel's clock, the last one still at its own time; of those that meet
 * on one moment, the last one's value.
 */
function onClock<T>(steps: readonly Step<T>[]): Step<T>[] {
  const end = steps[steps.length - 1].at;
  const moved: Step<T>[] = [];
  for (const step of steps) {
    const at = Math.min(onCarouselClock(step.at), end);
    if (moved.length > 0 && moved[moved.length - 1].at === at) moved[moved.length - 1] = { at, value: step.value };
    else moved.push({ at, value: step.value });
  }
  return moved;
}

/**
 * The zoom over 16 s, easing out: equal shares of the way, each at the first moment of the
 * carousel's clock after the curve reaches it.
 */
export const ZOOM: readonly Step<string>[] = onClock(
  Array.from({ length: ZOOM_STEPS + 1 }, (_, step) => {
    const progress = step / ZOOM_STEPS;
    return { at: Math.round(easeOutTimeOf(progress) * ZOOM_MS), value: zoomTransform(progress) };
  }),
);

/** The bar's width over 7 s at an even pace. */
export const BAR: readonly Step<string>[] = onClock(
  Array.from({ length: BAR_STEPS + 1 }, (_, step) => ({
    at: barTime(step),
    value: `scaleX(${Number((step / BAR_STEPS).toFixed(4))})`,
  })),
);

/** The new picture's opacity over 0.8 s, easing out. */
export const FADE: readonly Step<string>[] = Array.from({ length: FADE_STEPS + 1 }, (_, step) => ({
  at: Math.round((step / FADE_STEPS) * FADE_MS),
  value: String(Number(easeOut(step / FADE_STEPS).toFixed(3))),
}));

const pictureEase = cubicBezier(0.4, 0, 0.2, 1);

/**
 * A slide picture's own fade-in once it has loaded (0.5 s on the pages' default transition curve),
 * on the fade's steps, so a picture at hand when its slide comes fades in the same repaints as its
 * layer; it is whole at the third step, 480 ms.
 */
export const PICTURE_FADE: readonly Step<string>[] = [0, 1, 2, 3].map((step) => ({
  at: step * FADE_STEP_MS,
  value: step === 3 ? "1" : String(Number(pictureEase((step * FADE_STEP_MS) / 500).toFixed(3))),
}));

/** Moments `frame` ms apart from 0 to `duration`, which always comes last; each step's value is its time. */
export function framed(duration: number, frame = TEXT_FRAME_MS): Step<number>[] {
  const steps: Step<number>[] = [];
  for (let at = 0; at < duration; at += frame) steps.push({ at, value: at });
  steps.push({ at: duration, value: duration });
  return steps;
}

/** The old text block's opacity as it leaves, easing out. */
export const TEXT_EXIT: readonly Step<number>[] = framed(TEXT_EXIT_MS).map(({ at }) => ({
  at,
  value: Number((1 - easeOut(at / TEXT_EXIT_MS)).toFixed(3)),
}));

/** How long the entrance of a text block of `parts` parts lasts. */
export const entranceMs = (parts: number) => Math.max(parts - 1, 0) * PART_GAP_MS + PART_MS;

const glide = cubicBezier(...EASE);

/**
 * The look of the part at `order` (from 0) `elapsed` ms into its block's entrance: each part, the
 * next one 60 ms after it, fades in from 14 px lower over 0.45 s on the pages' easing curve.
 */
export function partLook(order: number, elapsed: number): { opacity: number; y: number } {
  const progress = Math.min(Math.max((elapsed - order * PART_GAP_MS) / PART_MS, 0), 1);
  const eased = progress >= 1 ? 1 : glide(progress);
  return { opacity: Number(eased.toFixed(3)), y: Number((PART_RISE_PX * (1 - eased)).toFixed(2)) };
}

// Steps due this close after a moment are taken with it: motions started a few milliseconds apart
// (a slide's change and its clock, counted from its render) still share their repaints. Half a
// display frame: a step that early cannot be told.
export const TOGETHER_MS = 8;

type Waiting = { at: number; run: () => void };

// The carousel's one timer, for its next moment: every step of every motion due then runs in one
// task. With a timer of their own, two motions' steps due at the same moment ran in two tasks, and
// WebKit often painted between them: most moments of a change of slide were painted twice, some
// 10 ms apart.
const waiting = new Set<Waiting>();
let timer: ReturnType<typeof setTimeout> | undefined;
let timerAt = Infinity;
let firing = false;

function arm() {
  if (firing) return;
  let next = Infinity;
  for (const entry of waiting) next = Math.min(next, entry.at);
  if (next === timerAt) return;
  clearTimeout(timer);
  timer = undefined;
  timerAt = next;
  if (next !== Infinity) timer = setTimeout(fire, Math.max(next - performance.now(), 0));
}

function fire() {
  timer = undefined;
  timerAt = Infinity;
  const now = performance.now();
  const due = [...waiting].filter((entry) => entry.at <= now + TOGETHER_MS);
  firing = true;
  try {
    for (const entry of due) {
      // One that ran before may have called this one off.
      if (waiting.delete(entry)) entry.run();
    }
  } finally {
    firing = false;
    arm();
  }
}

/**
 * Runs `run` at `at` (a time of `performance.now()`) on the carousel's clock, with whatever else
 * is due then; returns the call that calls it off.
 */
export function atMoment(at: number, run: () => void): () => void {
  const entry = { at, run };
  waiting.add(entry);
  arm();
  return () => {
    waiting.delete(entry);
    arm();
  };
}

let flushing = false;

/**
 * Makes the page's state change `update` in the task of the clock's moment, when it runs in one:
 * React would otherwise render it in a task of its own and WebKit paint it apart from the steps
 * of that moment. One made while such a change is being drawn (by the steps it starts) is left to
 * React, which draws it before that task ends.
 */
export function withMoment(update: () => void) {
  if (!firing || flushing) {
    update();
    return;
  }
  flushing = true;
  try {
    flushSync(update);
  } finally {
    flushing = false;
  }
}

/**
 * Plays `steps` (the first at 0 ms) by calling `apply` with each value when it is due, on the
 * carousel's clock; a moment that comes late applies the step due by then, so a busy page never
 * falls behind. With `skip` the last step is applied at once. The steps count from `start` (a time
 * of `performance.now()`, now by default), so motions started together share their repaints.
 * Returns the call that stops it.
 */
export function playSteps<T>(
  steps: readonly Step<T>[],
  apply: (value: T) => void,
  skip = false,
  start = performance.now(),
): () => void {
  if (skip) {
    apply(steps[steps.length - 1].value);
    return () => {};
  }
  let next = 0;
  let stop = () => {};
  const tick = () => {
    const elapsed = performance.now() - start;
    while (next < steps.length && steps[next].at <= elapsed + TOGETHER_MS) next += 1;
    apply(steps[Math.max(next - 1, 0)].value);
    if (next < steps.length) stop = atMoment(start + steps[next].at, tick);
  };
  tick();
  return () => stop();
}
