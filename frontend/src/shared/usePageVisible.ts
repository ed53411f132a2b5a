import { useEffect, useRef, useState } from "react";

/**
 * Whether the window shows the page: false while it is hidden or minimised, when nothing drawn
 * can be seen and nothing needs to be fetched for it.
 */
export function usePageVisible(): boolean {
  // The build renders the first frame without a document: it is drawn for a window that shows.
  const [visible, setVisible] = useState(() => typeof document === "undefined" || document.visibilityState === "visible");
  useEffect(() => {
    const update = () => setVisible(document.visibilityState === "visible");
    document.addEventListener("visibilitychange", update);
    update();
    return () => document.removeEventListener("visibilitychange", update);
  }, []);
  return visible;
}

/**
 * Calls `tick` every `ms` while the page is visible. The timer stops while it is hidden and, when
 * the page shows again after missing a tick, `tick` runs at once so the page is not left stale.
 * The first call at start is the caller's.
 */
export function useVisibleInterval(tick: () => void, ms: number) {
  const visible = usePageVisible();
  const missed = useRef(false);
  useEffect(() => {
    if (!visible) {
      missed.current = true;
      return;
    }
    if (missed.current) {
      missed.current = false;
      tick();
    }
    const timer = window.setInterval(tick, ms);
    return () => window.clearInterval(timer);
  }, [visible, tick, ms]);
}
