import { expect, test } from "vitest";
import { readHotkey, type KeyPress } from "./hotkey";

const press = (key: string, code: string, mods: string): KeyPress => ({
  key,
  code,
  ctrlKey: mods.includes("c"),
  altKey: mods.includes("a"),
  shiftKey: mods.includes("s"),
});

test.each([
  [press("b", "KeyB", "cs"), "Ctrl+Shift+B"],
  [press("B", "KeyB", "sac"), "Ctrl+Alt+Shift+B"],
  [press("q", "KeyA", "c"), "Ctrl+A"],
  [press("&", "Digit1", "cs"), "Ctrl+Shift+1"],
  [press("1", "Numpad1", "a"), "Alt+1"],
  [press("!", "Digit1", "s"), "Shift+1"],
  [press("/", "NumpadDivide", "c"), "Ctrl+/"],
  [press("é", "Quote", "c"), "Ctrl+É"],
  [press("F8", "F8", "c"), "Ctrl+F8"],
  [press("Insert", "Insert", "as"), "Alt+Shift+Insert"],
  [press("ArrowUp", "ArrowUp", "c"), "Ctrl+ArrowUp"],
])("%j reads as %s", (key, text) => {
  expect(readHotkey(key)).toEqual({ kind: "hotkey", text });
});

test.each([
  [press("Escape", "Escape", "c"), "cancel"],
  [press("Escape", "Escape", ""), "cancel"],
  [press("Control", "ControlLeft", "c"), "wait"],
  [press("Shift", "ShiftRight", "s"), "wait"],
  [press("Alt", "AltLeft", "a"), "wait"],
  [press("Meta", "MetaLeft", ""), "wait"],
  [press("b", "KeyB", ""), "needModifier"],
  [{ ...press("b", "KeyB", ""), metaKey: true }, "needModifier"],
])("%j means %s", (key, kind) => {
  expect(readHotkey(key).kind).toBe(kind);
});
