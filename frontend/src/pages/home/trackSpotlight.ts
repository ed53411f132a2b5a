import type { MouseEvent } from "react";

/** Writes the pointer's place within a "spot" block to its "--mx" and "--my" style variables. */
export function trackSpotlight(event: MouseEvent<HTMLElement>): void {
  const block = event.currentTarget;
  const box = block.getBoundingClientRect();
  block.style.setProperty("--mx", `${event.clientX - box.left}px`);
  block.style.setProperty("--my", `${event.clientY - box.top}px`);
}
