import { describe, expect, test } from "vitest";
import { formatCount, formatDuration, formatRelativeTime, formatTimer, greeting } from "./format";

describe("formatDuration", () => {
  test.each([
    [0, "under 1m"],
    [59, "under 1m"],
    [60, "1m"],
    [3599, "59m"],
    [3600, "1h"],
    [5400, "1h 30m"],
    [86400, "24h"],
    [90061, "25h 1m"],
  ])("%d seconds gives %s", (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});

describe("formatRelativeTime", () => {
  const now = 1_765_700_000;
  test.each([
    [0, "never"],
    [now - 89, "just now"],
    [now + 500, "just now"],
    [now - 90, "1m ago"],
    [now - 3599, "59m ago"],
    [now - 3600, "1h ago"],
    [now - 86399, "23h ago"],
    [now - 86400, "yesterday"],
    [now - 172799, "yesterday"],
    [now - 172800, "2d ago"],
    [now - 2591999, "29d ago"],
  ])("%d gives %s", (time, text) => {
    expect(formatRelativeTime(time, now)).toBe(text);
  });

  test("a missing time is never", () => {
    expect(formatRelativeTime(undefined, now)).toBe("never");
    expect(formatRelativeTime(null, now)).toBe("never");
  });

  test("from thirty days on, the short date of the time without the clock", () => {
    const time = now - 2_592_000;
    expect(formatRelativeTime(time, now)).toBe(new Date(time * 1000).toLocaleDateString(undefined, { dateStyle: "short" }));
    expect(formatRelativeTime(time, now)).not.toMatch(/ago|:/);
  });

  test("fractions of a second count", () => {
    expect(formatRelativeTime(now - 90, now - 0.5)).toBe("just now");
  });
});

describe("formatCount", () => {
  test.each([
    [0, "0"],
    [999, "999"],
    [1000, "1K"],
    [1049, "1K"],
    [1050, "1.1K"],
    [1234, "1.2K"],
    [1250, "1.3K"],
    [9949, "9.9K"],
    [9999, "10K"],
    [10000, "10K"],
    [12345, "12K"],
    [12500, "13K"],
    [999999, "1000K"],
    [1000000, "1M"],
    [1050000, "1.1M"],
    [1234567, "1.2M"],
    [25000000, "25M"],
  ])("%d gives %s", (count, text) => {
    expect(formatCount(count)).toBe(text);
  });
});

describe("greeting", () => {
  const expected = (hour: number) =>
    hour <= 4 ? "Up late" : hour <= 11 ? "Good morning" : hour <= 17 ? "Good afternoon" : "Good evening";
  test.each(Array.from({ length: 24 }, (_, hour) => [hour, expected(hour)]))("hour %d gives %s", (hour, text) => {
    expect(greeting(hour as number)).toBe(text);
  });
});

describe("formatTimer", () => {
  test.each([
    [0, "0:00:00"],
    [59, "0:00:59"],
    [3600, "1:00:00"],
    [3725, "1:02:05"],
    [90000, "25:00:00"],
  ])("%d seconds gives %s", (seconds, text) => {
    expect(formatTimer(seconds)).toBe(text);
  });
});
