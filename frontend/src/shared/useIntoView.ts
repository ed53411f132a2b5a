import { useReducedMotion } from "motion/react";
import { useEffect, useRef } from "react";

/**
 * Brings the element into view whenever `opened` turns to a new value other than null or false,
 * so that what opens below the visible part of a page (a question, a confirmation) is seen as it
 * opens. Nothing moves when it is in view already.
 */
export function useIntoView<T extends HTMLElement>(opened: unknown) {
  const ref = useRef<T>(null);
  const reduced = useReducedMotion() ?? false;
  useEffect(() => {
    if (opened === null || opened === false) return;
    ref.current?.scrollIntoView({ block: "nearest", behavior: reduced ? "auto" : "smooth" });
  }, [opened, reduced]);
  return ref;
}
