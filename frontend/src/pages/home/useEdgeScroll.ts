import { useCallback, useEffect, useState, type RefObject } from "react";

const EDGE_SLACK_PX = 4;
const SCROLL_SHARE = 0.85;

export interface Edges {
  left: boolean;
  right: boolean;
}

/** Whether more of a strip lies beyond its left and right edges. */
export function edgesOf(scrollLeft: number, clientWidth: number, scrollWidth: number): Edges {
  return {
    left: scrollLeft > EDGE_SLACK_PX,
    right: scrollLeft + clientWidth < scrollWidth - EDGE_SLACK_PX,
  };
}

/**
 * Follows a sideways-scrolling strip: worked out again on every scroll, on every change of its
 * size and whenever `contentKey` (its tiles) changes. `scroll` moves it by 85 % of its width.
 */
export function useEdgeScroll(strip: RefObject<HTMLElement | null>, contentKey: string) {
  const [edges, setEdges] = useState<Edges>({ left: false, right: false });

  const measure = useCallback(() => {
    const element = strip.current;
    if (!element) return;
    const next = edgesOf(element.scrollLeft, element.clientWidth, element.scrollWidth);
    setEdges((current) => (current.left === next.left && current.right === next.right ? current : next));
  }, [strip]);

  useEffect(() => {
    const element = strip.current;
    if (!element) return;
    measure();
    element.addEventListener("scroll", measure, { passive: true });
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => {
      element.removeEventListener("scroll", measure);
      observer.disconnect();
    };
  }, [strip, measure, contentKey]);

  const scroll = useCallback(
    (direction: -1 | 1) => {
      const element = strip.current;
      if (!element) return;
      element.scrollBy({ left: direction * element.clientWidth * SCROLL_SHARE, behavior: "smooth" });
    },
    [strip],
  );

  return { edges, scroll };
}
