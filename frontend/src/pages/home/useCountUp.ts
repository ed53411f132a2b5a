import { useEffect, useRef, useState } from "react";

export const COUNT_UP_MS = 900;
// About one display frame: a step further off than this waits on a timer, not frame after frame.
const FRAME_MS = 16;

/** Ease-out cubic from `start` to `target` at share `p` (0 to 1) of the run. */
export function countUpValue(start: number, target: number, p: number): number {
  const share = Math.min(Math.max(p, 0), 1);
  return start + (target - start) * (1 - (1 - share) ** 3);
}

/**
 * The first share of a run from `start` to `target` after `from` at which the number reads otherwise
 * than at `from`; null when it reads the same up to the end. `shownAs` is how the number reads and
 * must never read the same again once it has read otherwise along a run (a rounding, a duration).
 */
export function nextShownChange(
  start: number,
  target: number,
  from: number,
  shownAs: (value: number) => string | number,
): number | null {
  const text = shownAs(countUpValue(start, target, from));
  if (shownAs(target) === text) return null;
  let same = from;
  let other = 1;
  while (other - same > 1e-9) {
    const middle = (same + other) / 2;
    if (shownAs(countUpValue(start, target, middle)) === text) same = middle;
    else other = middle;
  }
  return other;
}

/**
 * A number that starts at 0 and runs to each new target along an ease-out cubic, one step per
 * display frame; a new target mid-run starts a new run from the value reached at that moment.
 * Only the frames at which the number reads otherwise (as `shownAs` writes it) are steps, so a run
 * that changes nothing shown, like a total grown by seconds shown in minutes, draws nothing.
 */
export function useCountUp(
  target: number,
  shownAs: (value: number) => string | number = Math.round,
  duration = COUNT_UP_MS,
): number {
  const [shown, setShown] = useState(0);
  // The run under way: between its steps the value it has reached is worked out from it.
  const run = useRef({ start: 0, target: 0, began: 0, duration });
  // How the shown number reads; null while it is the first 0.
  const drawn = useRef<string | number | null>(null);

  useEffect(() => {
    const previous = run.current;
    const start = countUpValue(previous.start, previous.target, (performance.now() - previous.began) / previous.duration);
    const began = performance.now();
    run.current = { start, target, began, duration };
    drawn.current ??= shownAs(0);
    let frame = 0;
    let timer = 0;
    const waitFrom = (p: number) => {
      const next = nextShownChange(start, target, p, shownAs);
      if (next === null) return;
      const delay = began + next * duration - performance.now();
      if (delay > FRAME_MS) timer = window.setTimeout(() => (frame = window.requestAnimationFrame(step)), delay - FRAME_MS);
      else frame = window.requestAnimationFrame(step);
    };
    const step = (now: number) => {
      const p = (now - began) / duration;
      const value = countUpValue(start, target, p);
      const reads = shownAs(value);
      if (reads !== drawn.current) {
        drawn.current = reads;
        setShown(value);
      }
      if (p < 1) waitFrom(p);
    };
    // A run cut short just after its number came to read otherwise, before the frame that shows
    // it, starts with that frame.
    if (shownAs(start) !== drawn.current) frame = window.requestAnimationFrame(step);
    else waitFrom(0);
    return () => {
      window.cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, [target, shownAs, duration]);

  return shown;
}
