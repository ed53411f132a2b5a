/** The bar colour for a load in percent: rose above 90, amber above 75, else the accent. */
export function loadColour(percent: number): string {
  if (percent > 90) return "oklch(71.2% .194 13.428)";
  if (percent > 75) return "oklch(82.8% .189 84.429)";
  return "var(--accent)";
}

export function StatBar({ label, value, percent }: { label: string; value: string; percent: number | null }) {
  return (
    <div data-stat={label}>
      <div className="flex items-baseline justify-between text-[11.5px]">
        <span className="text-zinc-400">{label}</span>
        <span className="font-semibold text-white tabular-nums">{value}</span>
      </div>
      {percent !== null && (
        <div className="mt-1 h-1 overflow-hidden rounded-full bg-white/10">
          <div
            className="h-full rounded-full transition-[width,background-color] duration-700"
            style={{ width: `${Math.min(100, percent)}%`, backgroundColor: loadColour(percent) }}
          />
        </div>
      )}
    </div>
  );
}
