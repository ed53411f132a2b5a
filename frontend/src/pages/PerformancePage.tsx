import { PageSkeleton } from "../shared/Skeleton";
import type { PerformancePageProps } from "./pageProps";
import { FlagsSection } from "./performance/FlagsSection";
import { FrameRateSection } from "./performance/FrameRateSection";
import { GraphicsSection } from "./performance/GraphicsSection";
import { PotatoPanel } from "./performance/PotatoPanel";
import { RendererPanel } from "./performance/RendererPanel";
import { ServerPanel } from "./performance/ServerPanel";
import { SessionSection } from "./performance/SessionSection";
import { useNetInfo } from "./performance/useNetInfo";
import { usePerfActions } from "./performance/usePerfActions";

export function PerformancePage({ running, onToast }: PerformancePageProps) {
  const { snapshot, loading, run, reload } = usePerfActions(running, onToast);
  const server = useNetInfo();

  if (!snapshot) return <PageSkeleton waiting={loading} />;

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
      <SessionSection snapshot={snapshot} run={run} reload={reload} />
      <FlagsSection snapshot={snapshot} run={run} onToast={onToast} />
    </div>
  );
}
