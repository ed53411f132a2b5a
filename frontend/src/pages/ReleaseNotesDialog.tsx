import { Sparkles, X } from "lucide-react";
import { useRef, useState } from "react";
import { ModalDialog } from "../shared/ModalDialog";
import { releaseApi } from "./settings/releaseCommands";
import { useReleaseInfo } from "./settings/useReleaseInfo";

/**
 * The release notes of a new version, shown once over the whole window when `release_info` says
 * they are unseen. Its two buttons and Escape close it; each sends `release_seen` without waiting.
 * A click on the backdrop does not, so a stray click cannot dismiss notes not yet read.
 */
export function ReleaseNotesDialog() {
  const reply = useReleaseInfo();
  const [closed, setClosed] = useState(false);
  const acknowledged = useRef(false);
  const info = reply?.unseen === true && !closed ? reply : null;

  if (!info) return null;

  const close = () => {
    if (!acknowledged.current) {
      acknowledged.current = true;
      releaseApi.releaseSeen().catch(() => {});
    }
    setClosed(true);
  };

  return (
    <ModalDialog
      labelledBy="release-title"
      onClose={close}
      backdropClassName="z-[200] bg-black/65 p-6 backdrop-blur-sm"
      className="w-full max-w-[580px] rounded-3xl border border-white/10 bg-[#111118] p-6 shadow-2xl"
    >
      <div className="flex items-start justify-between gap-4">
        <h2 id="release-title" className="flex items-center gap-2.5 text-lg font-semibold">
          <Sparkles size={20} className="shrink-0 text-accent" />
          <span>What’s new in Vask {info.version}</span>
        </h2>
        <button
          type="button"
          aria-label="Close release notes"
          onClick={close}
          className="grid h-8 w-8 shrink-0 place-items-center rounded-lg text-zinc-400 transition-colors hover:bg-white/10 hover:text-white"
        >
          <X size={16} />
        </button>
      </div>
      <div
        data-testid="dialog-notes"
        className="mt-4 max-h-[50vh] overflow-y-auto text-sm leading-relaxed whitespace-pre-wrap text-zinc-300 select-text"
      >
        {info.notes}
      </div>
      <button
        type="button"
        autoFocus
        onClick={close}
        className="play-btn mt-6 h-11 w-full rounded-xl text-sm font-semibold text-white"
      >
        Let’s go
      </button>
    </ModalDialog>
  );
}
