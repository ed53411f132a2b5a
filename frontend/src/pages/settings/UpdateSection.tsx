import { ChevronDown, Download, Loader2, RefreshCw } from "lucide-react";
import { useRef, useState } from "react";
import { useShown } from "../../shared/useShown";
import { failureText } from "../../shared/commands";
import { cx } from "../../shared/cx";
import { releaseApi, type UpdateCheck } from "./releaseCommands";
import { useReleaseInfo, useUpdatePercent } from "./useReleaseInfo";

type Action = "check" | "install";

export function UpdateSection() {
  const info = useReleaseInfo();
  const percent = useUpdatePercent();
  const [check, setCheck] = useState<UpdateCheck | null>(null);
  const [action, setAction] = useState<Action | null>(null);
  const [message, setMessage] = useState("");
  const shown = useShown();
  // Read synchronously, so two quick clicks cannot start two actions.
  const running = useRef(false);

  const begin = (next: Action): boolean => {
    if (running.current) return false;
    running.current = true;
    setAction(next);
    return true;
  };
  const end = () => {
    running.current = false;
    if (shown.current) setAction(null);
  };

  const checkForUpdates = () => {
    if (!begin("check")) return;
    setMessage("");
    releaseApi
      .updateCheck()
      .then(
        (reply) => {
          if (!shown.current) return;
          setCheck(reply);
          setMessage(reply.version ? `Vask ${reply.version} is available.` : "You\u2019re on the latest version.");
        },
        (reason: unknown) => {
          if (shown.current) setMessage(failureText(reason));
        },
      )
      .finally(end);
  };

  const offered = check?.version ?? null;

  const install = () => {
    if (offered === null || !begin("install")) return;
    setMessage("Downloading and verifying the update\u2026");
    releaseApi
      .updateInstall(offered)
      .then(
        () => {
          if (shown.current) setMessage("Installer started. Vask will close during the update.");
        },
        (reason: unknown) => {
          if (shown.current) setMessage(failureText(reason));
        },
      )
      .finally(end);
  };

  const busy = action !== null;

  return (
    <section data-testid="update-section" className="panel rounded-2xl">
      <div className="flex items-center justify-between gap-8 px-5 py-4">
        <div>
          <div className="flex items-center gap-2">
            <h2 className="text-[16px] font-semibold" data-testid="running-version">
              Vask {info?.version ?? ""}
            </h2>
            <span className="rounded-full bg-accent/15 px-2 py-0.5 text-[10px] font-semibold tracking-wide text-accent uppercase">
              Preview
            </span>
          </div>
          <p className="mt-0.5 text-[13px] text-zinc-400">Updates are verified with Vask’s signing key before installation.</p>
        </div>
        <button
          type="button"
          disabled={busy}
          onClick={checkForUpdates}
          className="flex h-10 shrink-0 items-center gap-2 rounded-xl border border-white/10 bg-white/5 px-4 text-[13px] font-semibold transition-colors hover:bg-white/10 disabled:opacity-50 disabled:hover:bg-white/5"
        >
          {busy ? <Loader2 size={15} className="animate-spin" /> : <RefreshCw size={15} />}
          Check for updates
        </button>
      </div>
      {message !== "" && (
        <div role="status" data-testid="update-message" className="px-5 pb-4 text-[13px] text-zinc-300">
          {message}
        </div>
      )}
      {offered !== null && (
        <div className="mx-5 mb-4 rounded-xl border border-white/[.07] bg-black/20 p-4">
          <div data-testid="offered-notes" className="text-[13px] whitespace-pre-wrap text-zinc-300 select-text">
            {check?.notes ?? ""}
          </div>
          <button
            type="button"
            disabled={busy}
            onClick={install}
            className="play-btn mt-4 flex h-10 items-center gap-2 rounded-xl px-4 text-[13px] font-semibold text-white disabled:opacity-50"
          >
            <Download size={15} />
            {percent === null ? "Install update" : `${percent}%`}
          </button>
        </div>
      )}
      <details className="group border-t border-white/[.07]">
        <summary className="flex cursor-pointer list-none items-center justify-between px-5 py-3 text-[13px] font-medium text-zinc-300 hover:text-white">
          Release notes
          <ChevronDown size={15} className={cx("transition-transform group-open:rotate-180")} />
        </summary>
        <div data-testid="release-notes" className="px-5 pb-4 text-[13px] whitespace-pre-wrap text-zinc-400 select-text">
          {info?.notes ?? ""}
        </div>
      </details>
    </section>
  );
}
