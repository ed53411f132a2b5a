export const PREVIEW_BACKGROUNDS = [
  { label: "Dark", background: "linear-gradient(160deg,#1b2233,#0c0e14)" },
  { label: "Grass", background: "linear-gradient(180deg,#8ecbff 0%,#bfe3ff 45%,#4d9a3a 46%,#2f6b24 100%)" },
  { label: "Bright", background: "linear-gradient(160deg,#f4f4f5,#c9cdd6)" },
] as const;

export const CROSSHAIR_SWATCHES = ["#00ff88", "#ffffff", "#22d3ee", "#facc15", "#f43f5e", "#a78bfa"] as const;

export const ANY_COLOUR_GRADIENT = "conic-gradient(#f43f5e,#f59e0b,#34d399,#3b82f6,#8b5cf6,#f43f5e)";

export const SEND_DELAY_MS = 120;
export const COPIED_MS = 1500;
