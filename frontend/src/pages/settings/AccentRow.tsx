import { Check } from "lucide-react";
import { cx } from "../../shared/cx";
import { SettingRow } from "./SettingRow";

export const DEFAULT_ACCENT = "#8B5CF6";
export const ACCENT_SWATCHES = ["#8B5CF6", "#3B82F6", "#22D3EE", "#34D399", "#F59E0B", "#F43F5E", "#EC4899"] as const;

const CUSTOM_GRADIENT = "conic-gradient(#f43f5e, #f59e0b, #34d399, #3b82f6, #8b5cf6, #f43f5e)";
const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;

export function isSwatch(accent: string): boolean {
  return ACCENT_SWATCHES.some((swatch) => swatch.toLowerCase() === accent.toLowerCase());
}

/** The native colour picker only takes "#rrggbb" in lower case. */
function pickerValue(accent: string): string {
  return HEX_COLOUR.test(accent) ? accent.toLowerCase() : DEFAULT_ACCENT.toLowerCase();
}

export function AccentRow({ accent, onAccent }: { accent: string; onAccent: (colour: string) => void }) {
  const custom = !isSwatch(accent);
  return (
    <SettingRow title="Accent colour" desc="Used for buttons, highlights and the background glow.">
      <div className="flex items-center gap-2.5">
        {ACCENT_SWATCHES.map((swatch) => {
          const current = swatch.toLowerCase() === accent.toLowerCase();
          return (
            <button
              key={swatch}
              type="button"
              aria-label={swatch}
              aria-pressed={current}
              onClick={() => onAccent(swatch)}
              style={{ backgroundColor: swatch }}
              className="grid h-6 w-6 place-items-center rounded-full transition-transform hover:scale-110"
            >
              {current && <Check size={14} strokeWidth={3} className="text-white" data-testid="swatch-check" />}
            </button>
          );
        })}
        <label
          title="Custom colour"
          data-testid="custom-swatch"
          data-custom={custom ? "true" : "false"}
          style={{ background: custom ? accent : CUSTOM_GRADIENT }}
          className={cx(
            "relative h-6 w-6 cursor-pointer rounded-full transition-transform hover:scale-110",
            custom && "ring-2 ring-white/70 ring-offset-2 ring-offset-[#121217]",
          )}
        >
          <input
            type="color"
            aria-label="Custom colour"
            value={pickerValue(accent)}
            onChange={(event) => onAccent(event.target.value)}
            className="absolute inset-0 h-full w-full cursor-pointer opacity-0"
          />
        </label>
      </div>
    </SettingRow>
  );
}
