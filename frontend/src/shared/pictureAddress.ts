/**
 * Where a page loads a picture from. A picture on the web is fetched by the program and served on
 * the page's own origin, so the web views open no connection of their own; any other address (a
 * "data:" picture, one of the page's own files) is used as it is. With `shown`, the most CSS pixels
 * the picture's box is ever wide or tall, the program scales the picture down to about that size,
 * so the web view decodes and keeps no more pixels than it shows.
 */
export function pictureAddress(src: string, shown?: number): string {
  if (!/^https:/i.test(src)) return src;
  const size = shown === undefined ? undefined : pictureSize(shown * (globalThis.devicePixelRatio || 1));
  return `/picture?address=${encodeURIComponent(src)}${size === undefined ? "" : `&size=${size}`}`;
}

// Few sizes, so that the program keeps few copies of a picture shown in several places, and near
// enough to each other that none is decoded much larger than it is shown.
const PICTURE_SIZES = [32, 48, 64, 96, 128, 160, 192, 256, 384, 512];

/**
 * The size to ask for a picture shown `devicePixels` large: the next of the fixed sizes up; none
 * (the picture as served) past the largest.
 */
export function pictureSize(devicePixels: number): number | undefined {
  return PICTURE_SIZES.find((size) => size >= Math.ceil(devicePixels));
}
