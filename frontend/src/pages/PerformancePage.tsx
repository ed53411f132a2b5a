import { CircleCheck, Zap } from "lucide-react";
import { commandApi } from "../shared/commands";
import { cx } from "../shared/cx";
import { Switch } from "../shared/Switch";
import type { PerfState } from "../shared/types";
import type { PerformancePageProps } from "./pageProps";
import { FlagsSection } from "./performance/FlagsSection";
import { FrameRateSection } from "./performance/FrameRateSection";
import { GraphicsSection } from "./performance/GraphicsSection";
import { ServerPanel } from "./performance/ServerPanel";
import { SessionSection } from "./performance/SessionSection";
import { useNetInfo } from "./performance/useNetInfo";
import { usePerfActions, type PerfRunner } from "./performance/usePerfActions";

export function PerformancePage({ running, onToast }: PerformancePageProps) {
  const { snapshot, run } = usePerfActions(running, onToast);
  const server = useNetInfo();

  if (!snapshot) return <div data-loading="" className="skeleton mx-auto h-96 w-full max-w-[1040px] rounded-2xl" />;

  return (
    <div className="mx-auto flex w-full max-w-[1040px] flex-col gap-4">
      <div>
        <h1 className="text-2xl font-semibold">Performance</h1>
        <p className="mt-1 text-sm text-zinc-400">
          Only settings Roblox still honours. Vask shows what Roblox actually did, read back from its own log.
        </p>
      </div>
      <div className="grid grid-cols-[1.25fr_1fr_1fr] gap-4">
        <PotatoPanel snapshot={snapshot} run={run} />
        <ServerPanel server={server} />
        <RendererPanel snapshot={snapshot} />
      </div>
      <div className="grid grid-cols-2 items-start gap-4">
        <FrameRateSection snapshot={snapshot} run={run} />
        <GraphicsSection snapshot={snapshot} run={run} />
      </div>
      <SessionSection snapshot={snapshot} run={run} />
      <FlagsSection snapshot={snapshot} run={run} onToast={onToast} />
    </div>
  );
}

function PotatoPanel({ snapshot, run }: { snapshot: PerfState; run: PerfRunner }) {
  const on = snapshot.perf.potato;
  return (
    <div
      data-panel="potato"
      className={cx("panel relative overflow-hidden rounded-2xl p-5", on && "border-accent/60!")}
    >
      {on && <div className="pointer-events-none absolute -top-16 -right-16 h-40 w-40 rounded-full bg-accent/25 blur-3xl" />}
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

function RendererPanel({ snapshot }: { snapshot: PerfState }) {
  return (
    <div data-panel="renderer" className="panel rounded-2xl p-5">
      <div className="flex items-center gap-2 text-[11px] font-semibold tracking-wider text-zinc-500 uppercase">
        <CircleCheck size={14} />
        Roblox last started with
      </div>
      <div className="mt-3 text-xl font-semibold uppercase">{snapshot.renderer ?? "unknown"}</div>
      <div className="mt-1 text-sm text-zinc-400">
        {snapshot.renderSize ? `rendering at ${snapshot.renderSize}` : "no render size in the log"}
        {" · cap "}
        {snapshot.fps ?? "?"}
        {" fps"}
      </div>
    </div>
  );
}
