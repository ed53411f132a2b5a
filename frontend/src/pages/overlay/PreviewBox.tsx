import { useState } from "react";
import { CrosshairView } from "../../crosshair/CrosshairView";
import type { Crosshair } from "../../crosshair/model";
import { cx } from "../../shared/cx";
import { PREVIEW_BACKGROUNDS } from "./constants";

export function PreviewBox({ crosshair }: { crosshair: Crosshair }) {
  const [backdrop, setBackdrop] = useState(0);
  return (
    <div
      data-preview=""
      className="relative grid h-[250px] place-items-center overflow-hidden rounded-2xl border border-white/10"
      style={{ background: PREVIEW_BACKGROUNDS[backdrop].background }}
    >
      <CrosshairView crosshair={crosshair} box={200} />
      <div className="absolute bottom-3 left-3 flex gap-1.5">
        {PREVIEW_BACKGROUNDS.map((entry, index) => (
          <button
            key={entry.label}
            type="button"
            aria-pressed={index === backdrop}
            onClick={() => setBackdrop(index)}
            className={cx(
              "rounded-full px-2.5 py-1 text-[11px] font-semibold backdrop-blur",
              index === backdrop ? "bg-white text-black" : "bg-black/40 text-white hover:bg-black/60",
            )}
          >
            {entry.label}
          </button>
        ))}
      </div>
      <span className="absolute right-3 bottom-3 text-[11px] font-medium text-white/70 mix-blend-difference">actual size</span>
    </div>
  );
}
