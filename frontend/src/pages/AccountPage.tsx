import { CloudOff } from "lucide-react";
import { useRef, useState } from "react";
import { failureText } from "../shared/commands";
import { cx } from "../shared/cx";
import { openLink } from "../shared/shell";
import type { AccountPageProps } from "./pageProps";
import { cloudApi, isHttpsAddress, type CloudStatus, type LoadReply } from "./account/cloudCommands";
import { useCloudStatus } from "./account/useCloudStatus";
import { CloudCopyCard, type Question } from "./account/CloudCopyCard";
import { ConnectionSection } from "./account/ConnectionSection";
import { SideCards } from "./account/SideCards";
import { SignInCard } from "./account/SignInCard";
import { UndoCard } from "./account/UndoCard";
import { useSignInPolling, type PendingSignIn } from "./account/useSignInPolling";

export const RELOAD_AFTER_LOAD_MS = 1400;
const INVALID_SIGN_IN_ADDRESS = "Invalid sign-in address.";

type Busy = "" | "signin" | "logout" | "refresh" | "upload" | "download" | "undo" | "configure";

const pillDot = {
  connected: "bg-emerald-400",
  offline: "bg-zinc-500",
  local: "bg-zinc-500",
} as const;

const pillText = { connected: "Connected", offline: "Offline", local: "Local mode" } as const;

function pillOf(status: CloudStatus | null): keyof typeof pillText {
  if (!status?.user) return "local";
  return status.online ? "connected" : "offline";
}

// A load or undo without a refused hotkey restarts the whole front end, even when the page has
// been left in the meantime; so this timer deliberately outlives the page.
function reloadSoon() {
  window.setTimeout(() => window.location.reload(), RELOAD_AFTER_LOAD_MS);
}

export function AccountPage({ onToast }: AccountPageProps) {
  const [error, setError] = useState("");
  const { status, address, setAddress, loadCloudStatus, loading, shown } = useCloudStatus(setError);
  const [pending, setPending] = useState<PendingSignIn | null>(null);
  const [busy, setBusy] = useState<Busy>("");
  const [confirm, setConfirm] = useState<Question | null>(null);
  const [backup, setBackup] = useState("");
  const [warning, setWarning] = useState("");
  const [undoArmed, setUndoArmed] = useState(false);
  // Why the browser didn't open the sign-in address, the last time it was asked to.
  const [openFailure, setOpenFailure] = useState("");
  const openings = useRef(0);
  // Read synchronously, so a quick double click cannot start two actions.
  const busyNow = useRef<Busy>("");

  // Where no browser comes up (no desktop, or its handler fails), the player is told so beside the
  // address, which they can copy instead. Only the latest opening's answer counts.
  const openSignInAddress = (url: string) => {
    const opening = ++openings.current;
    setOpenFailure("");
    openLink(url).catch((reason: unknown) => {
      if (shown.current && opening === openings.current) setOpenFailure(failureText(reason));
    });
  };

  const runCloudAction = async (name: Exclude<Busy, "">, work: () => Promise<void>) => {
    if (busyNow.current !== "") return;
    busyNow.current = name;
    setBusy(name);
    setError("");
    try {
      await work();
      await loadCloudStatus();
    } catch (reason) {
      if (shown.current) setError(failureText(reason));
    } finally {
      if (shown.current) {
        busyNow.current = "";
        setBusy("");
      }
    }
  };

  useSignInPolling(pending, {
    onDone: () => {
      setPending(null);
      setError("");
      loadCloudStatus()
        .catch((reason: unknown) => {
          if (shown.current) setError(failureText(reason));
        })
        .then(() => onToast("Welcome to Vask Cloud."));
    },
    onFailure: (text) => {
      setPending(null);
      setError(text);
    },
  });

  const signIn = () =>
    runCloudAction("signin", async () => {
      const reply = await cloudApi.begin();
      // Left meanwhile: the page's cancel went out before this sign-in existed, so cancel it now
      // and open nothing.
      if (!shown.current) {
        cloudApi.cancel().catch(() => {});
        return;
      }
      // The address comes from the service; only an HTTPS address goes to the browser.
      if (!isHttpsAddress(reply.url)) {
        cloudApi.cancel().catch(() => {});
        throw INVALID_SIGN_IN_ADDRESS;
      }
      openSignInAddress(reply.url);
      setPending({ ...reply, began: Date.now() });
    });

  const signOut = () =>
    runCloudAction("logout", async () => {
      try {
        await cloudApi.logout();
      } catch (reason) {
        await loadCloudStatus().catch(() => {});
        throw reason;
      }
    });

  const cancelSignIn = () => {
    cloudApi.cancel().catch(() => {});
    setPending(null);
  };

  const afterLoad = (reply: LoadReply, warningText: string | null, toast: string) => {
    if (shown.current) setBackup(reply.backup);
    if (warningText !== null) {
      if (shown.current) setWarning(warningText);
      return;
    }
    onToast(toast);
    reloadSoon();
  };

  const confirmQuestion = (question: Question) => {
    if (question === "upload") {
      void runCloudAction("upload", async () => {
        await cloudApi.upload(status?.remote?.revision ?? 0);
        onToast("Your setup is saved to Vask Cloud.");
        if (shown.current) setConfirm(null);
      });
    } else {
      void runCloudAction("download", async () => {
        const reply = await cloudApi.download();
        const refused = reply.warning;
        afterLoad(
          reply,
          refused ? `Setup loaded. Panel hotkey: ${refused}. Restart Vask after closing other copies.` : null,
          "Cloud setup loaded. Reloading Vask\u2026",
        );
        if (shown.current) setConfirm(null);
      });
    }
  };

  const undo = () => {
    if (!undoArmed) {
      setUndoArmed(true);
      return;
    }
    void runCloudAction("undo", async () => {
      const reply = await cloudApi.undo();
      if (shown.current) setUndoArmed(false);
      afterLoad(
        reply,
        reply.warning ? "Previous setup restored. Restart Vask to rebind the panel hotkey." : null,
        "Previous setup restored.",
      );
    });
  };

  const configure = () =>
    runCloudAction("configure", async () => {
      await cloudApi.configure(address);
      onToast("Cloud service connected.");
    });

  const alert = error !== "" ? error : (status?.message ?? "");
  const pill = pillOf(status);

  return (
    <div data-testid="account-page" className="mx-auto flex max-w-[1040px] flex-col gap-5 pt-2">
      <div className="flex items-start justify-between gap-6">
        <div>
          <h1 className="text-2xl font-semibold">Account</h1>
          <p className="mt-1 text-sm text-zinc-400">Your Vask setup. Wherever you play.</p>
        </div>
        <span
          data-testid="cloud-pill"
          className="flex items-center gap-2 rounded-full border border-white/10 bg-white/[.04] px-3 py-1.5 text-xs font-medium"
        >
          <span className={cx("h-1.5 w-1.5 rounded-full", pillDot[pill])} />
          {pillText[pill]}
        </span>
      </div>

      <div className="grid grid-cols-[1.2fr_1fr] items-start gap-5">
        <SignInCard
          status={status}
          loading={loading}
          pending={pending}
          openFailure={openFailure}
          busy={busy}
          onSignIn={() => void signIn()}
          onSignOut={() => void signOut()}
          onOpenAgain={() => {
            if (pending && isHttpsAddress(pending.url)) openSignInAddress(pending.url);
          }}
          onCancel={cancelSignIn}
        />
        <SideCards />
      </div>

      {alert !== "" && (
        <div
          role="alert"
          data-testid="cloud-alert"
          className="flex items-start gap-3 rounded-2xl border border-amber-400/30 bg-amber-400/10 px-4 py-3 text-[13px] text-amber-100"
        >
          <CloudOff size={16} className="mt-0.5 shrink-0 text-amber-300" />
          <span>{alert}</span>
        </div>
      )}

      {status?.user && (
        <CloudCopyCard
          status={status}
          busy={busy}
          confirm={confirm}
          backup={backup}
          onRefresh={() => void runCloudAction("refresh", async () => setConfirm(null))}
          onAsk={setConfirm}
          onConfirm={confirmQuestion}
          onCancelQuestion={() => setConfirm(null)}
        />
      )}

      {warning !== "" && (
        <div
          role="status"
          data-testid="cloud-warning"
          className="rounded-2xl border border-white/10 bg-white/[.04] px-4 py-3 text-[13px] text-zinc-200"
        >
          {warning}
        </div>
      )}

      {status?.canUndo && <UndoCard busy={busy} armed={undoArmed} onClick={undo} />}

      <ConnectionSection address={address} busy={busy} onAddress={setAddress} onConnect={() => void configure()} />
    </div>
  );
}
