import { useCallback, useEffect, useRef, useState } from "react";
import { listen } from "../bridge";
import { commandApi, failureText } from "../shared/commands";
import { cx } from "../shared/cx";
import { formatTimer } from "../shared/format";
import type { NetInfo, Overlay, OverlayStats } from "../shared/types";
import { useVisibleInterval } from "../shared/usePageVisible";
import { useShown } from "../shared/useShown";
import { StatBar } from "./StatBar";
import { useOverlayRecord } from "./useOverlayRecord";

const NET_INFO_INTERVAL_MS = 30_000;
const NOTES_SAVE_DELAY_MS = 600;
const DASH = "–";

/**
 * The panel's only write: the change is merged into a freshly read record, never the one held
 * here, so edits made meanwhile on the main window are kept. Resolves to the failure's text, or
 * null; only the notes show it, being the one thing typed here that may be refused.
 */
export function patchOverlay(change: Partial<Overlay>): Promise<string | null> {
  return commandApi
    .overlayGet()
    .then((fresh) => commandApi.overlaySet({ ...fresh, ...change }))
    .then(
      () => null,
      (reason: unknown) => failureText(reason),
    );
}

function ramText(stats: OverlayStats): string {
  return `${(stats.ramUsed / 1024).toFixed(1)} / ${(stats.ramTotal / 1024).toFixed(0)} GB`;
}

// A label that does not fit its half of the card ("Ping (datacenter)") goes on to a second line
// rather than being cut; the values of a row stay level at the bottom.
function Tile({ label, value, wide }: { label: string; value: string; wide?: boolean }) {
  return (
    <div
      data-tile={label}
      className={cx("flex min-w-0 flex-col justify-between rounded-lg bg-white/[.06] px-2.5 py-2 text-[11.5px]", wide && "col-span-2")}
    >
      <div data-tile-label="" className="leading-tight break-words text-zinc-400">
        {label}
      </div>
      <div className="truncate text-[13px] font-semibold text-white">{value}</div>
    </div>
  );
}

export function PanelWindow() {
  const record = useOverlayRecord();
  const [stats, setStats] = useState<OverlayStats | null>(null);
  const [place, setPlace] = useState<NetInfo | null>(null);
  const [notes, setNotes] = useState<string | null>(null);
  const [notesRefused, setNotesRefused] = useState<string | null>(null);
  const saveTimer = useRef<number | undefined>(undefined);
  const shown = useShown();

  const fetchPlace = useCallback(() => {
    commandApi.netInfo().then(
      (reply) => {
        if (shown.current) setPlace(reply);
      },
      () => {},
    );
  }, [shown]);

  // A pending notes save is deliberately left to run when the page ends.
  useEffect(() => {
    fetchPlace();
    return listen<OverlayStats>("overlay-stats", setStats);
  }, [fetchPlace]);
  // The panel window is hidden whenever the game is not in front; the place is not asked for then.
  useVisibleInterval(fetchPlace, NET_INFO_INTERVAL_MS);

  useEffect(() => {
    if (record && notes === null) setNotes(record.notes);
  }, [record, notes]);

  const editNotes = (text: string) => {
    setNotes(text);
    window.clearTimeout(saveTimer.current);
    saveTimer.current = window.setTimeout(() => {
      void patchOverlay({ notes: text }).then((refused) => {
        if (shown.current) setNotesRefused(refused);
      });
    }, NOTES_SAVE_DELAY_MS);
  };

  const currentCrosshair = record ? JSON.stringify(record.crosshair) : "";
  const ramPercent = stats && stats.ramTotal > 0 ? (stats.ramUsed / stats.ramTotal) * 100 : null;
  const gpuLabel =
    stats && stats.gpuTemp !== null && stats.gpuTemp !== 0 ? `GPU · ${stats.gpuTemp}°C` : "GPU";

  return (
    <div id="panel-view" className="absolute inset-[6px] flex flex-col gap-3 rounded-2xl border border-white/10 bg-[#0d0d12]/[.88] p-4 text-zinc-100 shadow-[0_20px_60px_-12px_rgba(0,0,0,.8)] backdrop-blur-xl">
      <div className="flex items-center justify-between">
        <span className="text-[12px] font-bold tracking-[.14em] text-white">VASK</span>
        <span data-testid="session-timer" className="font-mono text-[12px] text-zinc-300 tabular-nums">
          {formatTimer(stats?.session ?? 0)}
        </span>
      </div>

      <div className="flex flex-col gap-2.5">
        <StatBar label="CPU" value={stats ? `${stats.cpu}%` : DASH} percent={stats ? stats.cpu : null} />
        {stats && stats.gpu !== null && <StatBar label={gpuLabel} value={`${stats.gpu}%`} percent={stats.gpu} />}
        <StatBar label="RAM" value={stats ? ramText(stats) : DASH} percent={ramPercent} />
      </div>

      <div className="grid grid-cols-2 gap-2">
        <Tile
          label={stats?.pingDirect ? "Ping" : "Ping (datacenter)"}
          value={stats && stats.ping !== null ? `${stats.ping} ms` : DASH}
        />
        <Tile label="FPS cap" value={stats && stats.fpsCap !== null ? `${stats.fpsCap}` : DASH} />
        <Tile label="Server" value={place && place.city !== "" ? `${place.city}, ${place.country}` : DASH} wide />
      </div>

      {record && record.saved.length > 0 && (
        <div className="flex flex-wrap gap-1.5">
          {record.saved.map((profile, index) => {
            const chosen = JSON.stringify(profile.crosshair) === currentCrosshair;
            return (
              <button
                key={`${index}-${profile.name}`}
                type="button"
                aria-pressed={chosen}
                onClick={() => void patchOverlay({ crosshair: profile.crosshair })}
                className={cx(
                  "rounded-full px-2.5 py-1 text-[11px] font-medium transition-colors",
                  chosen ? "bg-accent text-white" : "bg-white/10 text-zinc-400 hover:text-zinc-200",
                )}
              >
                {profile.name}
              </button>
            );
          })}
        </div>
      )}

      <textarea
        value={notes ?? ""}
        onChange={(event) => editNotes(event.target.value)}
        aria-label="Notes"
        placeholder="Notes…"
        spellCheck={false}
        className="min-h-0 flex-1 resize-none rounded-lg border border-white/10 bg-white/[.04] p-2.5 text-[12px] text-zinc-100 outline-none placeholder:text-zinc-500 focus:border-accent/60"
      />
      {notesRefused !== null && (
        <p data-notes-refused="" role="alert" className="text-[11px] text-rose-300">
          {notesRefused}
        </p>
      )}
    </div>
  );
}
