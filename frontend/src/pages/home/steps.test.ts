import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { cubicBezier, easeOut } from "motion/react";
import { EASE } from "../../shared/motion";
import {
  atMoment,
  BAR,
  BAR_MS,
  easeOutTimeOf,
  entranceMs,
  FADE,
  FADE_MS,
  framed,
  onCarouselClock,
  partLook,
  PICTURE_FADE,
  playSteps,
  TEXT_EXIT,
  TEXT_EXIT_MS,
  TEXT_FRAME_MS,
  TOGETHER_MS,
  ZOOM,
  ZOOM_MS,
  zoomTransform,
  type Step,
} from "./steps";

describe("the carousel's steps", () => {
  test.each([
    ["zoom", ZOOM, ZOOM_MS, "scale(1.02) translate(0%, 0%)", "scale(1.1) translate(-1.5%, -1%)"],
    ["bar", BAR, BAR_MS, "scaleX(0)", "scaleX(1)"],
    ["fade", FADE, FADE_MS, "0", "1"],
  ] as const)("the %s starts at once from its first state and ends on its last at its full time", (_, steps, ms, first, last) => {
    expect(steps[0]).toEqual({ at: 0, value: first });
    expect(steps[steps.length - 1]).toEqual({ at: ms, value: last });
    for (let step = 1; step < steps.length; step += 1) expect(steps[step].at).toBeGreaterThan(steps[step - 1].at);
  });

  test("the zoom eases out: each step sets the share of the way the curve has reached, at most a bar step late", () => {
    const shares = Array.from({ length: 25 }, (_, step) => step / 24);
    for (const { at, value } of ZOOM.slice(1)) {
      // The last share whose moment has come by `at`, and it came no more than a bar step before.
      const reached = shares.filter((share) => Math.round(easeOutTimeOf(share) * ZOOM_MS) <= at).pop()!;
      expect(value).toBe(zoomTransform(reached));
      expect(at - easeOutTimeOf(reached) * ZOOM_MS).toBeLessThanOrEqual(BAR_MS / 12 + 1);
    }
    // Half the way is reached well before half the time, as CSS's "ease-out" does.
    expect(ZOOM.find((step) => step.value === zoomTransform(0.5))!.at).toBeLessThan(ZOOM_MS * 0.4);
  });

  test("within a slide's 7 s, no step of the zoom, the bar or the fade repaints on its own beside the change's frames and the zoom", () => {
    // The change's own frames: the old block's exit, then the new block's entrance.
    const textFrames = new Set([
      ...framed(TEXT_EXIT_MS).map((step) => step.at),
      ...framed(entranceMs(5)).map((step) => step.at + TEXT_EXIT_MS),
    ]);
    const zoomTimes = new Set(ZOOM.map((step) => step.at));
    for (const { at } of [...BAR, ...FADE, ...ZOOM]) {
      if (at === 0 || at > BAR_MS) continue;
      expect(textFrames.has(at) || zoomTimes.has(at), `a step at ${at} ms`).toBe(true);
    }
    // A zoom step in the change moves the whole picture, so it waits for the fade's next step,
    // which repaints the whole picture anyway, rather than taking a text frame of its own.
    const fadeTimes = new Set(FADE.map((step) => step.at));
    for (const { at } of ZOOM) if (at <= FADE_MS) expect(fadeTimes.has(at), `a zoom step at ${at} ms`).toBe(true);
    // A step due in the change goes to the fade's next step; a later one to the bar's next step.
    expect([0, 1, 80, 161, 583, 799, 800, 801, 1167, 1168].map(onCarouselClock)).toEqual([
      0, 160, 160, 320, 640, 800, 800, 1167, 1167, 1750,
    ]);
  });

  test("a slide picture's own fade shares the layer's fade steps and is whole by 0.5 s", () => {
    const fadeTimes = new Set(FADE.map((step) => step.at));
    expect(PICTURE_FADE[0]).toEqual({ at: 0, value: "0" });
    expect(PICTURE_FADE[PICTURE_FADE.length - 1].value).toBe("1");
    expect(PICTURE_FADE[PICTURE_FADE.length - 1].at).toBeLessThanOrEqual(500);
    const values = PICTURE_FADE.map((step) => Number(step.value));
    expect(values).toEqual([...values].sort((a, b) => a - b));
    for (const { at } of PICTURE_FADE) expect(fadeTimes.has(at), `a picture step at ${at} ms`).toBe(true);
  });

  test("the time found for a share of the way is where ease-out reaches it", () => {
    for (const time of [0, 0.1, 0.4375, 0.7, 1]) expect(easeOutTimeOf(easeOut(time))).toBeCloseTo(time, 6);
  });
});

describe("the text's change", () => {
  test("the old block fades out over 160 ms in two frames", () => {
    expect(TEXT_EXIT).toEqual([
      { at: 0, value: 1 },
      { at: TEXT_FRAME_MS, value: expect.closeTo(1 - easeOut(0.5), 3) },
      { at: 160, value: 0 },
    ]);
  });

  test.each([
    // [order, elapsed ms, opacity, rise in px]
    [0, 0, 0, 14],
    [0, 225, cubicBezier(...EASE)(0.5), 14 * (1 - cubicBezier(...EASE)(0.5))],
    [0, 450, 1, 0],
    [2, 120, 0, 14],
    [2, 570, 1, 0],
    [4, 240 + 225, cubicBezier(...EASE)(0.5), 14 * (1 - cubicBezier(...EASE)(0.5))],
    [4, 10_000, 1, 0],
  ])("part %i at %i ms: opacity %d, %d px low", (order, elapsed, opacity, y) => {
    const look = partLook(order, elapsed);
    expect(look.opacity).toBeCloseTo(opacity, 3);
    expect(look.y).toBeCloseTo(y, 2);
  });

  test("the frames of an entrance are 80 ms apart and end on its last part's end", () => {
    expect(entranceMs(5)).toBe(690);
    expect(framed(entranceMs(5)).map((step) => step.at)).toEqual([0, 80, 160, 240, 320, 400, 480, 560, 640, 690]);
    expect(framed(160).map((step) => step.at)).toEqual([0, 80, 160]);
  });
});

describe("playSteps", () => {
  const steps: Step<string>[] = [
    { at: 0, value: "a" },
    { at: 100, value: "b" },
    { at: 250, value: "c" },
    { at: 400, value: "d" },
  ];
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.restoreAllMocks();
    vi.useRealTimers();
  });

  test("sets each value when it is due, with no timer left once the last is set", () => {
    const applied: string[] = [];
    playSteps(steps, (value) => applied.push(value));
    expect(applied).toEqual(["a"]);
    vi.advanceTimersByTime(99);
    expect(applied).toEqual(["a"]);
    vi.advanceTimersByTime(1);
    expect(applied).toEqual(["a", "b"]);
    vi.advanceTimersByTime(300);
    expect(applied).toEqual(["a", "b", "c", "d"]);
    expect(vi.getTimerCount()).toBe(0);
  });

  test("a timer that fires late sets the step due by then and passes over the ones missed", () => {
    const applied: string[] = [];
    playSteps(steps, (value) => applied.push(value));
    // The page was busy: its clock is 160 ms further on than its timers by the time the first fires.
    const now = performance.now.bind(performance);
    vi.spyOn(performance, "now").mockImplementation(() => now() + 160);
    vi.advanceTimersByTime(100);
    expect(applied).toEqual(["a", "c"]);
    vi.advanceTimersByTime(139);
    expect(applied).toEqual(["a", "c"]);
    vi.advanceTimersByTime(1);
    expect(applied).toEqual(["a", "c", "d"]);
  });

  test("counted from a start in the past, it sets at once the step due by now and goes on from there", () => {
    const applied: string[] = [];
    playSteps(steps, (value) => applied.push(value), false, performance.now() - 260);
    expect(applied).toEqual(["c"]);
    vi.advanceTimersByTime(139);
    expect(applied).toEqual(["c"]);
    vi.advanceTimersByTime(1);
    expect(applied).toEqual(["c", "d"]);
  });

  test("motions due at the same moments, or a few ms apart, take their steps together, on one timer", () => {
    const applied: string[] = [];
    const record = (name: string) => (value: string) => applied.push(`${name}${value}`);
    const start = performance.now();
    playSteps(steps, record("zoom:"), false, start);
    // Started 5 ms later: each of its steps is taken with the one due 5 ms before.
    playSteps(steps, record("text:"), false, start + TOGETHER_MS - 3);
    vi.advanceTimersByTime(50);
    // Set 50 ms later on the same clock, its last step falls on a moment of the others.
    playSteps([{ at: 0, value: "x" }, { at: 200, value: "y" }], record("bar:"), false, start + 50);
    expect(vi.getTimerCount()).toBe(1);
    applied.length = 0;
    const moments: string[][] = [];
    for (const to of [100, 250, 400]) {
      vi.advanceTimersByTime(to - (performance.now() - start) - 1);
      expect(applied).toEqual([]);
      vi.advanceTimersByTime(1);
      moments.push(applied.splice(0).sort());
      expect(vi.getTimerCount()).toBeLessThanOrEqual(1);
    }
    expect(moments).toEqual([
      ["text:b", "zoom:b"],
      ["bar:y", "text:c", "zoom:c"],
      ["text:d", "zoom:d"],
    ]);
    expect(vi.getTimerCount()).toBe(0);
  });

  test("a moment called off leaves the clock to the next one, and one called off from the same moment does not run", () => {
    const ran: string[] = [];
    const now = performance.now();
    const first = atMoment(now + 100, () => ran.push("first"));
    atMoment(now + 300, () => ran.push("third"));
    let second = () => {};
    atMoment(now + 200, () => {
      ran.push("second");
      second();
    });
    second = atMoment(now + 202, () => ran.push("called off"));
    first();
    vi.advanceTimersByTime(199);
    expect(ran).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(ran).toEqual(["second"]);
    vi.advanceTimersByTime(100);
    expect(ran).toEqual(["second", "third"]);
    expect(vi.getTimerCount()).toBe(0);
  });

  test("stopping leaves the last value set; skipping sets the end at once", () => {
    const applied: string[] = [];
    const stop = playSteps(steps, (value) => applied.push(value));
    vi.advanceTimersByTime(120);
    stop();
    vi.advanceTimersByTime(1000);
    expect(applied).toEqual(["a", "b"]);

    const skipped: string[] = [];
    playSteps(steps, (value) => skipped.push(value), true);
    expect(skipped).toEqual(["d"]);
    expect(vi.getTimerCount()).toBe(0);
  });
});
