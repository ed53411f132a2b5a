import { useEffect, useState } from "react";
import type { ToastFn } from "../pageProps";
import { hotkeyFromPress } from "./hotkeyText";

/** While capture is on, every key press in the window is taken here, so nothing is typed meanwhile. */
export function useHotkeyCapture(onHotkey: (hotkey: string) => void, onToast: ToastFn): [capturing: boolean, start: () => void] {
  const [capturing, setCapturing] = useState(false);

  useEffect(() => {
    if (!capturing) return;
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      const outcome = hotkeyFromPress(event);
      if (outcome.kind === "cancel") setCapturing(false);
      else if (outcome.kind === "no-modifier") onToast("Use at least one of Ctrl, Alt or Shift with the key.", true);
      else if (outcome.kind === "done") {
        setCapturing(false);
        onHotkey(outcome.hotkey);
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [capturing, onHotkey, onToast]);

  return [capturing, () => setCapturing(true)];
}
