import { useCallback, useEffect, useRef, useState } from "react";

export interface ToastState {
  text: string;
  bad: boolean;
}

export const TOAST_MS = 4000;

/** One toast at a time: a new one replaces the shown one and starts its own four seconds. */
export function useToast(): [ToastState | null, (text: string, bad?: boolean) => void] {
  const [toast, setToast] = useState<ToastState | null>(null);
  const timer = useRef<number | undefined>(undefined);

  const showToast = useCallback((text: string, bad = false) => {
    window.clearTimeout(timer.current);
    setToast({ text, bad });
    timer.current = window.setTimeout(() => setToast(null), TOAST_MS);
  }, []);

  useEffect(() => () => window.clearTimeout(timer.current), []);

  return [toast, showToast];
}
