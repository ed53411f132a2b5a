/** Makes every accent-coloured element of the style sheet use this colour. */
export function applyAccent(colour: string): void {
  document.documentElement.style.setProperty("--accent", colour);
}
