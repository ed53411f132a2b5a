import { expect, test } from "vitest";
import { copySummary, isHttpsAddress, remoteSummary } from "./cloudCommands";

test.each([
  ["https://vask.example.net/account", true],
  ["HTTPS://vask.example.net/account", true],
  ["http://vask.example.net/account", false],
  ["file:///C:/Windows/System32/calc.exe", false],
  ["javascript:alert(1)", false],
  ["", false],
  [null, false],
])("%j may be opened: %j", (url, allowed) => {
  expect(isHttpsAddress(url)).toBe(allowed);
});

test("the cloud copy summary gives the size in MB with one decimal and the revision", () => {
  const text = remoteSummary({ revision: 3, bytes: 1_572_864, updated: null });
  expect(text).toBe(`Saved ${new Date(0).toLocaleString()} · 1.5 MB · version 3`);
  expect(remoteSummary({ revision: 12, bytes: 104_857, updated: 1_765_000_000 })).toMatch(/ · 0\.1 MB · version 12$/);
});

test.each([
  [{ online: true, remote: { revision: 3, bytes: 1_572_864, updated: null } }, /^Saved .* · 1\.5 MB · version 3$/],
  [{ online: true, remote: { revision: 0, bytes: 0, updated: null } }, /^Save your setup from this PC to get started\.$/],
  [{ online: false, remote: null }, /^Vask Cloud can't be reached right now, so your cloud copy isn't shown\.$/],
  [{ online: true, remote: null }, /^Your cloud copy couldn't be read\. Refresh to try again\.$/],
])("the cloud copy line of %j", (status, line) => {
  expect(copySummary(status)).toMatch(line);
});
