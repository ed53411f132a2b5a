import { useCallback, useEffect, useRef, useState } from "react";

/**
 * A two-click confirmation: the first click arms, a second one within `ms` runs `onConfirm`, and
 * without it the arm drops by itself. Leaving the page cancels the pending disarm.
 */
export function useRestoreArm(ms: number, onConfirm: () => void): [armed: boolean, click: () => void] {
  const [armed, setArmed] = useState(false);
  const timer = useRef<number | undefined>(undefined);

  useEffect(() => () => window.clearTimeout(timer.current), []);

  const click = useCallback(() => {
    window.clearTimeout(timer.current);
    if (!armed) {
      setArmed(true);
      timer.current = window.setTimeout(() => setArmed(false), ms);
      return;
    }
    setArmed(false);
    onConfirm();
  }, [armed, ms, onConfirm]);

  return [armed, click];
}
