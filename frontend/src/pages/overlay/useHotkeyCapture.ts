import { useEffect, useState } from "react";
import type { ToastFn } from "../pageProps";
import { NEED_MODIFIER, readHotkey } from "../../shared/hotkey";

/** While capture is on, every key press in the window is taken here, so nothing is typed meanwhile. */
export function useHotkeyCapture(onHotkey: (hotkey: string) => void, onToast: ToastFn): [capturing: boolean, start: () => void] {
  const [capturing, setCapturing] = useState(false);

  useEffect(() => {
    if (!capturing) return;
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      const outcome = readHotkey(event);
      if (outcome.kind === "cancel") setCapturing(false);
      else if (outcome.kind === "needModifier") onToast(NEED_MODIFIER, true);
      else if (outcome.kind === "hotkey") {
        setCapturing(false);
        onHotkey(outcome.text);
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [capturing, onHotkey, onToast]);

  return [capturing, () => setCapturing(true)];
}
