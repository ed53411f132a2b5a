import { Crosshair as CrosshairIcon, Save, X } from "lucide-react";
import { useState } from "react";
import { CrosshairView } from "../../crosshair/CrosshairView";
import { CROSSHAIR_LIBRARY, normaliseCrosshair, type Crosshair } from "../../crosshair/model";
import { encodeCrosshairCode } from "../../crosshair/shareCode";
import { ActionButton } from "../../shared/ActionButton";
import { cx } from "../../shared/cx";
import type { Overlay } from "../../shared/types";
import type { ToastFn } from "../pageProps";
import { Block } from "./Block";
import type { SendOverlay } from "./useOverlayEditor";

export function LibraryBlock({
  record,
  crosshair,
  send,
  onToast,
}: {
  record: Overlay;
  crosshair: Crosshair;
  send: SendOverlay;
  onToast: ToastFn;
}) {
  const [name, setName] = useState("");
  const currentCode = crosshair.image ? null : encodeCrosshairCode(crosshair);

  const saveProfile = () => {
    const trimmed = name.trim();
    if (trimmed === "") return;
    const saved = [...record.saved.filter((entry) => entry.name !== trimmed), { name: trimmed, crosshair }];
    send({ saved });
    setName("");
    onToast(`Saved as "${trimmed}". You can switch to it from the in-game panel.`);
  };

  return (
    <Block icon={CrosshairIcon} title="Library">
      <div className="grid grid-cols-4 gap-2">
        {CROSSHAIR_LIBRARY.map((entry) => {
          const inUse = currentCode !== null && encodeCrosshairCode(normaliseCrosshair(entry.crosshair)) === currentCode;
          return (
            <button
              key={entry.name}
              type="button"
              data-library={entry.name}
              aria-pressed={inUse}
              onClick={() => send({ crosshair: { ...entry.crosshair } })}
              className={cx(
                "flex flex-col items-center gap-1 rounded-xl border bg-black/30 py-2 text-[11px] font-medium text-zinc-300",
                inUse ? "border-accent" : "border-white/10 hover:border-white/25",
              )}
            >
              <CrosshairView crosshair={normaliseCrosshair(entry.crosshair)} box={58} />
              {entry.name}
            </button>
          );
        })}
      </div>

      <div className="my-4 h-px bg-line" />
      <h3 className="mb-2 text-xs font-semibold text-zinc-400">Your profiles</h3>
      {record.saved.length > 0 && (
        <div className="mb-3 flex flex-wrap gap-1.5">
          {record.saved.map((profile, index) => (
            <span key={`${index}-${profile.name}`} data-profile={profile.name} className="inline-flex items-center rounded-full bg-white/[.07] text-xs">
              <button type="button" onClick={() => send({ crosshair: profile.crosshair })} className="py-1 pr-1 pl-3 text-zinc-200 hover:text-white">
                {profile.name}
              </button>
              <button
                type="button"
                title="Delete"
                aria-label="Delete"
                onClick={() => send({ saved: record.saved.filter((_, position) => position !== index) })}
                className="grid h-6 w-6 place-items-center rounded-full text-zinc-500 hover:text-rose-400"
              >
                <X size={12} />
              </button>
            </span>
          ))}
        </div>
      )}
      <form
        className="flex gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          saveProfile();
        }}
      >
        <input
          value={name}
          maxLength={24}
          aria-label="Profile name"
          placeholder="Name this crosshair"
          onChange={(event) => setName(event.target.value)}
          className="h-9 min-w-0 flex-1 rounded-lg border border-white/10 bg-black/20 px-3 text-sm outline-none focus:border-accent/60"
        />
        <ActionButton>
          <Save size={14} />
          Save
        </ActionButton>
      </form>
    </Block>
  );
}
