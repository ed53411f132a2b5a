// Reading an overlay hotkey from a key press while the hotkey button captures keys.

export const NEED_MODIFIER = "Use at least one of Ctrl, Alt or Shift with the key.";

export type HotkeyRead =
  | { kind: "cancel" }
  | { kind: "wait" }
  | { kind: "needModifier" }
  | { kind: "hotkey"; text: string };

export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

const MODIFIER_KEYS = new Set(["Control", "Shift", "Alt", "Meta"]);

// Letters and main-row digits are read from the physical key so the text does not depend on the
// keyboard layout; the Windows key is never part of a hotkey.
function keyName(press: KeyPress): string {
  const letter = /^Key([A-Z])$/.exec(press.code);
  if (letter) return letter[1];
  const digit = /^Digit([0-9])$/.exec(press.code);
  if (digit) return digit[1];
  if (Array.from(press.key).length === 1) return press.key.toUpperCase();
  return press.key;
}

/** What one key press means while capturing: the hotkey text such as "Ctrl+Shift+B", or why not. */
export function readHotkey(press: KeyPress): HotkeyRead {
  if (press.key === "Escape") return { kind: "cancel" };
  if (MODIFIER_KEYS.has(press.key)) return { kind: "wait" };
  const modifiers = [press.ctrlKey && "Ctrl", press.altKey && "Alt", press.shiftKey && "Shift"].filter(
    (name): name is string => Boolean(name),
  );
  if (modifiers.length === 0) return { kind: "needModifier" };
  return { kind: "hotkey", text: [...modifiers, keyName(press)].join("+") };
}
