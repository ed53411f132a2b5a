import { TriangleAlert, X } from "lucide-react";

/**
 * Why a game link opened from the browser couldn't start Roblox, where the desktop had no
 * notifications to say it: the window was opened (or brought forward) for this message, which the
 * player may not have watched appear, so it stays until they dismiss it.
 */
export function LinkFailure({ message, onDismiss }: { message: string; onDismiss: () => void }) {
  return (
    <div
      role="alert"
      data-testid="link-failure"
      className="mx-6 mb-4 flex items-start gap-3 rounded-2xl border border-rose-400/30 bg-rose-950/70 px-4 py-3 text-sm text-rose-100"
    >
      <TriangleAlert size={16} className="mt-0.5 shrink-0 text-rose-300" />
      <div className="min-w-0 flex-1">
        <p className="font-medium">A game link from your browser couldn't start Roblox</p>
        <p data-testid="link-failure-message" className="mt-0.5 break-words text-rose-100/80">
          {message}
        </p>
      </div>
      <button
        type="button"
        aria-label="Dismiss"
        onClick={onDismiss}
        className="grid h-7 w-7 shrink-0 place-items-center rounded-lg text-rose-200 transition-colors hover:bg-white/10"
      >
        <X size={15} />
      </button>
    </div>
  );
}
