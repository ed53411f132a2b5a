import { motion } from "motion/react";
import { ChevronRight, Cloud, ExternalLink, Loader2, LogOut, Mail, ShieldCheck, Sparkles, TriangleAlert, X } from "lucide-react";
import { Skeleton } from "../../shared/Skeleton";
import type { CloudStatus } from "./cloudCommands";
import type { PendingSignIn } from "./useSignInPolling";
import { secondaryButton } from "./accountStyles";

export function SignInCard({
  status,
  loading,
  pending,
  openFailure,
  busy,
  onSignIn,
  onSignOut,
  onOpenAgain,
  onCancel,
}: {
  status: CloudStatus | null;
  loading: boolean;
  pending: PendingSignIn | null;
  /** Why the browser didn't open the sign-in address; "" when nothing says it didn't. */
  openFailure: string;
  busy: string;
  onSignIn: () => void;
  onSignOut: () => void;
  onOpenAgain: () => void;
  onCancel: () => void;
}) {
  const user = status?.user ?? null;
  return (
    <motion.div
      data-testid="signin-card"
      initial={{ opacity: 0, y: 10 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: 0.4, ease: "easeOut" }}
      className="panel relative overflow-hidden rounded-3xl p-7"
    >
      <div className="accent-glow absolute inset-0 [--glow-at:calc(100%_-_48px)_32px] [--glow-extent:300px]" />
      <div className="relative">
        <div className="grid h-14 w-14 place-items-center rounded-2xl border border-white/10 bg-accent/15 text-accent">
          <Cloud size={26} />
        </div>
        <div className="mt-5 flex items-center gap-1.5 text-[11px] font-semibold tracking-[0.18em] text-accent uppercase">
          <Sparkles size={13} /> Vask Cloud
        </div>
        <h2 className="mt-2 text-3xl leading-tight font-bold tracking-tight">
          {user ? (
            "Right where you left off."
          ) : (
            <>
              Make it yours.
              <br />
              Take it with you.
            </>
          )}
        </h2>
        <p className="mt-3 text-sm text-zinc-400">
          {user
            ? "Keep a cloud copy of your favourite setup, or bring it to a new PC. You choose when to save and load."
            : "One account for your mods, crosshairs and preferences. Set up once, feel at home on every PC."}
        </p>

        <div className="mt-6">
          {status === null ? (
            <Skeleton testId="signin-placeholder" waiting={loading} className="h-11 rounded-xl" />
          ) : user ? (
            <>
              <div className="flex items-center gap-3 rounded-2xl border border-white/10 bg-black/20 p-3">
                <div className="grid h-10 w-10 shrink-0 place-items-center rounded-xl bg-white/[.06] text-zinc-300">
                  <Mail size={17} />
                </div>
                <div className="min-w-0">
                  <div data-testid="account-email" className="truncate text-sm font-medium">
                    {user.email}
                  </div>
                  <div className="flex items-center gap-1 text-xs text-emerald-400">
                    <ShieldCheck size={13} /> Email verified
                  </div>
                </div>
              </div>
              <button
                type="button"
                disabled={busy !== ""}
                onClick={onSignOut}
                className="mt-3 flex items-center gap-1.5 text-[13px] font-medium text-zinc-400 transition-colors hover:text-white disabled:opacity-40"
              >
                <LogOut size={14} /> Sign out on this PC
              </button>
            </>
          ) : pending ? (
            <div data-testid="signin-pending" className="rounded-2xl border border-accent/40 bg-accent/[.07] p-4">
              <div className="flex items-center gap-2 text-sm font-semibold">
                <Loader2 size={16} className="animate-spin text-accent" /> Finish signing in in your browser
              </div>
              <p className="mt-1.5 text-[13px] text-zinc-400">
                Create an account or sign in with your email. Vask will connect automatically when you're done.
              </p>
              <div data-testid="user-code" className="mt-3 font-mono text-sm text-zinc-200 select-text">
                Request: {pending.userCode}
              </div>
              <div className="mt-4 flex items-center gap-2">
                {/* The address itself, whole, for a browser that didn't come up: one click selects all of it. */}
                <div
                  data-testid="signin-address"
                  title="Sign-in address"
                  className="min-w-0 flex-1 rounded-xl border border-white/10 bg-black/30 px-3 py-2.5 font-mono text-xs leading-relaxed break-all text-zinc-200 select-all"
                >
                  {pending.url}
                </div>
                <button type="button" onClick={onOpenAgain} className={`${secondaryButton} shrink-0`}>
                  Open again <ExternalLink size={14} />
                </button>
              </div>
              {openFailure !== "" && (
                <p role="alert" data-testid="signin-open-failure" className="mt-2.5 flex items-start gap-2 text-[13px] text-amber-200">
                  <TriangleAlert size={15} className="mt-0.5 shrink-0 text-amber-300" />
                  <span className="min-w-0 break-words">
                    {`Your browser didn't open. ${openFailure} Copy the address above into a browser to sign in.`}
                  </span>
                </p>
              )}
              <div className="mt-3 flex gap-2">
                <button type="button" onClick={onCancel} className={secondaryButton}>
                  <X size={14} /> Cancel
                </button>
              </div>
            </div>
          ) : (
            <>
              <button
                type="button"
                disabled={busy !== "" || !status.configured}
                onClick={onSignIn}
                className="play-btn flex h-11 w-full items-center justify-center gap-2 rounded-xl text-sm font-semibold text-white disabled:opacity-40"
              >
                {busy === "signin" ? <Loader2 size={16} className="animate-spin" /> : <Mail size={16} />}
                {" Continue with email "}
                <ChevronRight size={16} />
              </button>
              <p className="mt-2.5 text-center text-xs text-zinc-500">
                {status.configured
                  ? "Sign in or create an account in your browser."
                  : "Cloud accounts are being connected. Local mode is ready."}
              </p>
            </>
          )}
        </div>

        <div className="mt-7 flex items-center gap-2 border-t border-white/[.07] pt-4 text-xs text-zinc-500">
          <ShieldCheck size={14} className="shrink-0" />
          This is your Vask account. Your Roblox login stays with Roblox.
        </div>
      </div>
    </motion.div>
  );
}
