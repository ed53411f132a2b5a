import { useEffect, useRef, useState } from "react";

export const COUNT_UP_MS = 900;

/** Ease-out cubic from `start` to `target` at share `p` (0 to 1) of the run. */
export function countUpValue(start: number, target: number, p: number): number {
  const share = Math.min(Math.max(p, 0), 1);
  return start + (target - start) * (1 - (1 - share) ** 3);
}

/**
 * A number that starts at 0 and runs to each new target along an ease-out cubic, one step per
 * display frame; a new target mid-run starts a new run from the value shown at that moment.
 */
export function useCountUp(target: number, duration = COUNT_UP_MS): number {
  const [shown, setShown] = useState(0);
  const current = useRef(0);

  useEffect(() => {
    const start = current.current;
    if (start === target) return;
    const began = performance.now();
    let frame = 0;
    const step = (now: number) => {
      const p = (now - began) / duration;
      const value = p >= 1 ? target : countUpValue(start, target, p);
      current.current = value;
      setShown(value);
      if (p < 1) frame = window.requestAnimationFrame(step);
    };
    frame = window.requestAnimationFrame(step);
    return () => window.cancelAnimationFrame(frame);
  }, [target, duration]);

  return shown;
}
