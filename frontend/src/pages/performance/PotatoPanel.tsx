import { Zap } from "lucide-react";
import { commandApi } from "../../shared/commands";
import { cx } from "../../shared/cx";
import { Switch } from "../../shared/Switch";
import type { PerfState } from "../../shared/types";
import type { PerfRunner } from "./usePerfActions";

export function PotatoPanel({ snapshot, run }: { snapshot: PerfState; run: PerfRunner }) {
  const on = snapshot.perf.potato;
  return (
    <div
      data-panel="potato"
      className={cx("panel relative overflow-hidden rounded-2xl p-5", on && "border-accent/60!")}
    >
      {on && <div className="accent-glow absolute inset-0 [--glow-at:calc(100%_-_16px)_16px] [--glow-extent:250px]" />}
      <div className="relative flex items-start justify-between gap-4">
        <div>
          <div className="flex items-center gap-2 font-semibold">
            <Zap size={16} className="text-accent" />
            Potato mode
          </div>
          <p className="mt-2 text-xs text-zinc-400">
            Lowest-quality flags, smooth textures and a lower screen resolution while you play. One click back.
          </p>
        </div>
        <Switch
          on={on}
          label="Potato mode"
          onChange={(next) =>
            run(next ? "Potato mode on" : "Potato mode off, previous settings restored", () => commandApi.perfPotato(next))
          }
        />
      </div>
    </div>
  );
}
