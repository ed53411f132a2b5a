// The look the account page's secondary buttons share, and its other repeated class strings.
export const secondaryButton =
  "flex h-10 items-center justify-center gap-2 rounded-xl border border-white/10 bg-white/5 px-4 text-[12.5px] font-semibold transition-colors hover:bg-white/10 disabled:opacity-40 disabled:hover:bg-white/5";

export const accentButton =
  "play-btn flex h-10 items-center justify-center gap-2 rounded-xl px-4 text-[12.5px] font-semibold text-white disabled:opacity-40";

export const card = "panel rounded-3xl p-6";
