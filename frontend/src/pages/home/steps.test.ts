import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { easeOut } from "motion/react";
import { BAR, BAR_MS, easeOutTimeOf, FADE, FADE_MS, playSteps, ZOOM, ZOOM_MS, zoomTransform, type Step } from "./steps";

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

  test("the zoom eases out: each step is an equal share of the way, reached later and later apart", () => {
    const gaps = ZOOM.slice(1).map((step, index) => step.at - ZOOM[index].at);
    for (let index = 1; index < gaps.length; index += 1) expect(gaps[index]).toBeGreaterThanOrEqual(gaps[index - 1]);
    // Half the way is reached well before half the time, as CSS's "ease-out" does.
    const half = ZOOM[(ZOOM.length - 1) / 2];
    expect(half.value).toBe(zoomTransform(0.5));
    expect(half.at / ZOOM_MS).toBeCloseTo(easeOutTimeOf(0.5), 3);
    expect(half.at).toBeLessThan(ZOOM_MS * 0.4);
  });

  test("the time found for a share of the way is where ease-out reaches it", () => {
    for (const time of [0, 0.1, 0.4375, 0.7, 1]) expect(easeOutTimeOf(easeOut(time))).toBeCloseTo(time, 6);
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
