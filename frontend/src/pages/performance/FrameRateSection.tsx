import { Gauge } from "lucide-react";
import { useState } from "react";
import { commandApi } from "../../shared/commands";
import { cx } from "../../shared/cx";
import type { PerfState } from "../../shared/types";
import { FPS_CAPS } from "./constants";
import { PerfSection } from "./PerfSection";
import type { PerfRunner } from "./usePerfActions";

export function FrameRateSection({ snapshot, run }: { snapshot: PerfState; run: PerfRunner }) {
  const [custom, setCustom] = useState("");

  const sendCustom = async () => {
    if (custom === "") return;
    const typed = custom;
    await run(`Frame rate cap set to ${typed}`, () => commandApi.perfFps(Number(typed)));
    setCustom("");
  };

  return (
    <PerfSection icon={Gauge} title="Frame rate" hint="Roblox's own max frame rate setting">
      <div className="flex flex-wrap items-center gap-2">
        {FPS_CAPS.map((cap) => (
          <button
            key={cap}
            type="button"
            data-cap={cap}
            aria-pressed={snapshot.fps === cap}
            onClick={() => run(`Frame rate cap set to ${cap}`, () => commandApi.perfFps(cap))}
            className={cx(
              "h-9 rounded-lg border px-3 text-sm font-semibold tabular-nums transition-colors",
              snapshot.fps === cap
                ? "border-accent/60 bg-accent/20 text-white"
                : "border-white/10 bg-white/[.04] text-zinc-300 hover:bg-white/[.08]",
            )}
          >
            {cap}
          </button>
        ))}
        <input
          value={custom}
          placeholder="Custom"
          inputMode="numeric"
          aria-label="Custom"
          onChange={(event) => setCustom(event.target.value.replace(/[^0-9]/g, ""))}
          onKeyDown={(event) => {
            if (event.key === "Enter") void sendCustom();
          }}
          className="h-9 w-[84px] rounded-lg border border-white/10 bg-black/20 px-2.5 text-sm outline-none focus:border-accent/60"
        />
      </div>
      <div className="mt-3 flex items-start justify-between gap-3">
        <p className="text-xs text-zinc-500">
          The old unlock flag is blocked by Roblox. For no cap at all, pick Uncapped in Roblox's settings.
        </p>
        {snapshot.perf.fpsCap !== null && (
          <button
            type="button"
            onClick={() => run("Frame rate cap restored", () => commandApi.perfFps(null))}
            className="shrink-0 text-xs font-semibold text-accent hover:underline"
          >
            Undo
          </button>
        )}
      </div>
    </PerfSection>
  );
}
