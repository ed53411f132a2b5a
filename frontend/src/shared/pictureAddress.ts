/**
 * Where a page loads a picture from. A picture on the web is fetched by the program and served on
 * the page's own origin, so the web views open no connection of their own; any other address (a
 * "data:" picture, one of the page's own files) is used as it is.
 */
export function pictureAddress(src: string): string {
  return /^https:/i.test(src) ? `/picture?address=${encodeURIComponent(src)}` : src;
}
