import { Check, CloudDownload, CloudUpload, Loader2, RefreshCw } from "lucide-react";
import { cx } from "../../shared/cx";
import { useIntoView } from "../../shared/useIntoView";
import { accentButton, card, secondaryButton } from "./accountStyles";
import { copySummary, type CloudStatus } from "./cloudCommands";

export type Question = "upload" | "download";

const QUESTION_TEXT: Record<Question, string> = {
  upload:
    "Save this PC\u2019s mods, crosshairs, notes and preferences to your private cloud copy? This replaces the previous cloud version.",
  download:
    "Load your cloud mods, crosshairs, notes and preferences onto this PC? Your current setup will be backed up locally first. Close Roblox before continuing.",
};

const CONFIRM_LABEL: Record<Question, string> = {
  upload: "Save to cloud",
  download: "Load & back up local setup",
};

export function CloudCopyCard({
  status,
  busy,
  confirm,
  backup,
  onRefresh,
  onAsk,
  onConfirm,
  onCancelQuestion,
}: {
  status: CloudStatus;
  busy: string;
  confirm: Question | null;
  backup: string;
  onRefresh: () => void;
  onAsk: (question: Question) => void;
  onConfirm: (question: Question) => void;
  onCancelQuestion: () => void;
}) {
  const remote = status.remote;
  const ready = status.user !== null && status.online && remote !== null;
  const saved = remote !== null && remote.revision !== 0;
  const idle = busy === "";
  const question = useIntoView<HTMLDivElement>(confirm);
  return (
    <div data-testid="cloud-copy" className={card}>
      <div className="flex items-start justify-between gap-4">
        <div>
          <h3 className="text-[16px] font-semibold">Your cloud copy</h3>
          <p data-testid="remote-summary" className="mt-0.5 text-[13px] text-zinc-400">
            {copySummary(status)}
          </p>
        </div>
        <button
          type="button"
          aria-label="Refresh cloud status"
          disabled={!idle}
          onClick={onRefresh}
          className="grid h-8 w-8 shrink-0 place-items-center rounded-lg border border-white/10 bg-white/5 text-zinc-300 transition-colors hover:bg-white/10 disabled:opacity-40"
        >
          <RefreshCw size={14} className={cx(busy === "refresh" && "animate-spin")} />
        </button>
      </div>
      <div className="mt-4 flex flex-wrap gap-2">
        <button type="button" disabled={!idle || !ready} onClick={() => onAsk("upload")} className={secondaryButton}>
          <CloudUpload size={15} /> Save this PC to cloud
        </button>
        <button type="button" disabled={!idle || !ready || !saved} onClick={() => onAsk("download")} className={secondaryButton}>
          <CloudDownload size={15} /> Load cloud setup
        </button>
      </div>
      {confirm !== null && (
        <div ref={question} data-testid="cloud-question" className="mt-4 rounded-2xl border border-accent/40 bg-accent/[.07] p-4">
          <p className="text-[13px] text-zinc-200">{QUESTION_TEXT[confirm]}</p>
          <div className="mt-3 flex gap-2">
            <button type="button" disabled={!idle} onClick={() => onConfirm(confirm)} className={accentButton}>
              {idle ? <Check size={15} /> : <Loader2 size={15} className="animate-spin" />}
              {CONFIRM_LABEL[confirm]}
            </button>
            <button type="button" disabled={!idle} onClick={onCancelQuestion} className={secondaryButton}>
              Cancel
            </button>
          </div>
        </div>
      )}
      {backup !== "" && (
        <p data-testid="backup-path" className="mt-3 text-xs break-all text-zinc-500 select-text">
          Previous setup backed up at {backup}
        </p>
      )}
    </div>
  );
}
