import { useLayoutEffect, type Dispatch, type SetStateAction } from "react";
import { usePageVisible } from "../../shared/usePageVisible";
import { nextSlide } from "./homeModel";
import { atMoment, withMoment } from "./steps";

export const SLIDE_MS = 7000;

/**
 * Turns the carousel to its next slide 7 s after the index, the resting state, the number of
 * slides or a dot click (`restart`) last changed; never with fewer than two slides, while it
 * rests (the pointer is over it or the keyboard focus inside it) or while the window is hidden.
 * Returns whether the window shows the page, since the 7 s start afresh when it shows again.
 */
export function useSlideTimer(
  state: { index: number; resting: boolean; count: number; restart: number },
  setIndex: Dispatch<SetStateAction<number>>,
): boolean {
  const { index, resting, count, restart } = state;
  const visible = usePageVisible();
  // Set with the commit that changes its inputs, not in a later task: the 7 s count from the
  // moment the pointer left or the slide turned, however busy the page is. On the carousel's clock,
  // the change comes in the same repaint as the last steps of the slide it ends.
  useLayoutEffect(() => {
    if (count < 2 || resting || !visible) return;
    return atMoment(performance.now() + SLIDE_MS, () =>
      withMoment(() => setIndex((current) => nextSlide(current, count))),
    );
  }, [index, resting, count, restart, visible, setIndex]);
  return visible;
}
