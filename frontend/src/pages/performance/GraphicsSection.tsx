import { Monitor, TriangleExclamationPoint } from "lucide-react";
import { commandApi } from "../../shared/commands";
import { Switch } from "../../shared/Switch";
import { systemWords } from "../../shared/systemWords";
import type { PerfState } from "../../shared/types";
import { COLOUR_OPTIONS, RENDERER_OPTIONS } from "./constants";
import { PerfRow } from "./PerfRow";
import { PerfSection } from "./PerfSection";
import { rendererShown } from "./perfRules";
import { SegmentedControl } from "./SegmentedControl";
import type { PerfRunner } from "./usePerfActions";

export function GraphicsSection({ snapshot, run }: { snapshot: PerfState; run: PerfRunner }) {
  const { perf } = snapshot;
  return (
    <PerfSection icon={Monitor} title="Graphics">
      <PerfRow title="Rendering API" desc={snapshot.renderer ? `Last start used ${snapshot.renderer.toUpperCase()}.` : undefined}>
        <SegmentedControl
          value={rendererShown(perf.flags)}
          options={RENDERER_OPTIONS}
          onChange={(api) => run(`Rendering API: ${api}`, () => commandApi.perfRenderer(api))}
        />
      </PerfRow>
      <PerfRow
        title={systemWords().hdrTitle}
        desc={snapshot.hdrSupported ? "Switches HDR for your main display." : systemWords().hdrUnavailable}
      >
        <Switch
          on={snapshot.hdrOn}
          disabled={!snapshot.hdrSupported}
          label={systemWords().hdrTitle}
          onChange={(on) => run(on ? "HDR on" : "HDR off", () => commandApi.perfHdr(on), false)}
        />
      </PerfRow>
      <PerfRow
        title="Colour preset while playing"
        desc={
          snapshot.colourSupported
            ? "Set through the graphics driver when Roblox starts, put back when it closes. Pick one, then use Preview to see it for 3 seconds."
            : "Your graphics driver doesn't expose a saturation setting Vask can use."
        }
      >
        <SegmentedControl
          value={perf.colour || "off"}
          options={COLOUR_OPTIONS}
          disabled={!snapshot.colourSupported}
          onChange={(name) =>
            name === "off"
              ? run("Colour preset off", () => commandApi.perfColour(""), false)
              : run(`Colour preset: ${name}`, () => commandApi.perfColour(name), false)
          }
        />
      </PerfRow>
      {snapshot.colourSupported && perf.colour !== "" && (
        <div className="flex justify-end">
          <button
            type="button"
            onClick={() => run("Preview finished, colours restored", () => commandApi.perfColourPreview(perf.colour), false)}
            className="text-xs font-semibold text-accent hover:underline"
          >
            Preview for 3 seconds
          </button>
        </div>
      )}
      <p className="mt-3 flex items-start gap-2 text-xs text-zinc-500">
        <TriangleExclamationPoint size={14} className="mt-px shrink-0 text-amber-400" />
        Lighting technology can't be forced any more: Roblox removed those flags from what it accepts.
      </p>
    </PerfSection>
  );
}
