/** The one easing curve of the pages' own motion; the style sheet's copy is the token --ease-glide. */
export const EASE = [0.2, 0.8, 0.2, 1] as const;
