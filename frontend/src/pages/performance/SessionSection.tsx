import { Cpu, Plus, X } from "lucide-react";
import { useState } from "react";
import { ActionButton } from "../../shared/ActionButton";
import { commandApi } from "../../shared/commands";
import { Switch } from "../../shared/Switch";
import { systemWords } from "../../shared/systemWords";
import type { PerfSessionOptions, PerfState } from "../../shared/types";
import { PRIORITY_OPTIONS } from "./constants";
import { AppOffer } from "./AppOffer";
import { PerfRow } from "./PerfRow";
import { PerfSection } from "./PerfSection";
import { currentModeText, modeFromValue, modeValue, offeredModes } from "./perfRules";
import { SegmentedControl } from "./SegmentedControl";
import type { PerfRunner } from "./usePerfActions";

export function SessionSection({ snapshot, run, reload }: { snapshot: PerfState; run: PerfRunner; reload: () => void }) {
  const [pickerOpen, setPickerOpen] = useState(false);
  const { perf } = snapshot;

  // Every send carries all four options: the changed one new, the others as stored.
  const save = (label: string, change: Partial<PerfSessionOptions>) =>
    run(
      label,
      () =>
        commandApi.perfSession({
          priority: perf.priority,
          powerBoost: perf.powerBoost,
          closeApps: perf.closeApps,
          resolution: perf.resolution,
          ...change,
        }),
      false,
    );

  const current = snapshot.currentMode;
  const offered = perf.closeApps.length > 0 || pickerOpen;

  return (
    <PerfSection icon={Cpu} title="While Roblox is running" hint="Applied when it starts, undone when it closes">
      <div className="grid grid-cols-2 gap-x-8">
        <PerfRow title="Process priority" desc="Set when Vask starts Roblox. Not applied if Roblox is started another way.">
          <SegmentedControl
            value={perf.priority || "normal"}
            options={PRIORITY_OPTIONS}
            onChange={(value) => save("Priority saved", { priority: value === "normal" ? "" : value })}
          />
        </PerfRow>
        <PerfRow
          title="Best performance power mode"
          desc={snapshot.powerSupported ? systemWords().powerBoost : systemWords().powerBoostUnavailable}
        >
          {/* Without a power service it cannot be switched on; a boost stored earlier can still go off. */}
          <Switch
            on={perf.powerBoost}
            disabled={!snapshot.powerSupported && !perf.powerBoost}
            label="Best performance power mode"
            onChange={(on) => save(on ? "Power boost on" : "Power boost off", { powerBoost: on })}
          />
        </PerfRow>
        <PerfRow title="Lower screen resolution" desc={current ? currentModeText(current) : undefined}>
          <select
            aria-label="Lower screen resolution"
            value={modeValue(perf.resolution)}
            onChange={(event) => save("Resolution saved", { resolution: modeFromValue(event.target.value) })}
            className="h-9 rounded-lg border border-white/10 bg-zinc-900 px-2.5 text-sm outline-none focus:border-accent/60"
          >
            <option value="">Keep as is</option>
            {offeredModes(snapshot.modes, current).map((mode) => (
              <option key={modeValue(mode)} value={modeValue(mode)}>
                {mode[0]} × {mode[1]}
              </option>
            ))}
          </select>
        </PerfRow>
        <PerfRow title="Close these apps" desc="Asked to close like clicking X, never forced.">
          <ActionButton onClick={() => setPickerOpen((open) => !open)}>
            <Plus size={14} />
            {perf.closeApps.length > 0 ? `${perf.closeApps.length} chosen` : "Choose"}
          </ActionButton>
        </PerfRow>
      </div>
      {offered && (
        <div data-chips="" className="mt-3 flex flex-wrap gap-1.5 border-t border-line pt-3">
          {perf.closeApps.map((app) => (
            <button
              key={`chosen-${app}`}
              type="button"
              data-chosen-app={app}
              onClick={() => save(`${app} removed`, { closeApps: perf.closeApps.filter((name) => name !== app) })}
              className="inline-flex items-center gap-1 rounded-full bg-accent/20 px-2.5 py-1 text-xs font-medium text-white"
            >
              {app}
              <X size={12} />
            </button>
          ))}
          {pickerOpen && (
            <AppOffer
              apps={snapshot.apps}
              chosen={perf.closeApps}
              reload={reload}
              onChoose={(app) => save(`${app} will be closed when Roblox starts`, { closeApps: [...perf.closeApps, app] })}
            />
          )}
        </div>
      )}
    </PerfSection>
  );
}
