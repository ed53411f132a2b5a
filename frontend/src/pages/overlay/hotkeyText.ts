export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

const MODIFIER_KEYS = new Set(["Control", "Shift", "Alt", "Meta"]);

export type HotkeyOutcome = { kind: "cancel" } | { kind: "wait" } | { kind: "no-modifier" } | { kind: "done"; hotkey: string };

/** What one key press means while a hotkey is being captured. The Windows key is never used. */
export function hotkeyFromPress(press: KeyPress): HotkeyOutcome {
  if (press.key === "Escape") return { kind: "cancel" };
  if (MODIFIER_KEYS.has(press.key)) return { kind: "wait" };
  const modifiers = [press.ctrlKey && "Ctrl", press.altKey && "Alt", press.shiftKey && "Shift"].filter(Boolean);
  if (modifiers.length === 0) return { kind: "no-modifier" };
  return { kind: "done", hotkey: [...modifiers, keyName(press)].join("+") };
}

// Letters and main-row digits by physical key, so the keyboard layout does not change the name.
function keyName({ key, code }: KeyPress): string {
  if (/^Key[A-Z]$/.test(code)) return code.slice(3);
  if (/^Digit[0-9]$/.test(code)) return code.slice(5);
  if ([...key].length === 1) return key.toUpperCase();
  return key;
}
