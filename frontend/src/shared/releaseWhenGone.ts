/**
 * The `ref` of a picture's `<img>`: once the element leaves the page it lets go of its decoded
 * pixels at once. The element itself can outlive its page until a garbage collection finds it, and
 * WebKit keeps the pixels of every image that an element still names, so each visit to a page of
 * pictures would otherwise add another copy of them. One function for every element, so that React
 * calls it only when an element comes and goes, never on a new render.
 */
export function releaseWhenGone(element: HTMLImageElement) {
  return () => element.removeAttribute("src");
}
