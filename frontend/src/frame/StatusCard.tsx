import { Play } from "lucide-react";
import type { Status } from "../shared/types";
import { cx } from "../shared/cx";

const dotClass = {
  checking: "bg-zinc-500",
  running: "bg-emerald-400 shadow-[0_0_8px] shadow-emerald-400/70",
  ready: "bg-accent shadow-[0_0_8px] shadow-accent/70",
  missing: "bg-rose-400",
} as const;

function statusText(status: Status | null): string {
  if (!status) return "Checking…";
  if (!status.installed) return "Roblox not found";
  if (status.running) return "Roblox is running";
  if (status.wineMissing) return "Wine not found";
  return "Roblox ready";
}

function dotTone(status: Status | null): keyof typeof dotClass {
  if (!status) return "checking";
  if (status.running) return "running";
  if (status.installed && !status.wineMissing) return "ready";
  return "missing";
}

export function StatusCard({ status, onOpen }: { status: Status | null; onOpen: () => void }) {
  return (
    <div className="panel rounded-2xl p-3" data-testid="status-card">
      <div className="flex items-center gap-2">
        <span data-tone={dotTone(status)} className={cx("h-1.5 w-1.5 shrink-0 rounded-full", dotClass[dotTone(status)])} />
        <span className="truncate text-sm font-medium">{statusText(status)}</span>
      </div>
      {status && status.version !== "" && (
        <div className="mt-1 truncate font-mono text-[11px] text-zinc-500">v{status.version}</div>
      )}
      {/* Until the status is known the button is drawn as waiting for it, since it may well turn
          out to be off; pressed meanwhile, it still starts Roblox (or says why it cannot). */}
      <button
        type="button"
        disabled={status?.installed === false}
        aria-busy={status === null || undefined}
        onClick={onOpen}
        className={cx(
          "play-btn mt-3 flex h-9 w-full items-center justify-center gap-2 rounded-xl text-sm font-semibold text-white disabled:opacity-40",
          status === null && "opacity-40",
        )}
      >
        <Play size={14} fill="currentColor" />
        Open Roblox
      </button>
    </div>
  );
}
