import { TriangleAlert, X } from "lucide-react";

/**
 * A change of Vask's files that Vask couldn't finish, as the start (or a change since) found it:
 * what happened, the folder that keeps it and what to do. Nothing else tells a player who started
 * Vask from the menu, so it stays until they dismiss it, or until the change is finished.
 */
export function DataProblem({ message, onDismiss }: { message: string; onDismiss: () => void }) {
  return (
    <div
      role="alert"
      data-testid="data-problem"
      className="mx-6 mb-4 flex items-start gap-3 rounded-2xl border border-amber-400/30 bg-amber-950/70 px-4 py-3 text-sm text-amber-100"
    >
      <TriangleAlert size={16} className="mt-0.5 shrink-0 text-amber-300" />
      <div className="min-w-0 flex-1">
        <p className="font-medium">Vask couldn't finish an earlier change of its files</p>
        <p data-testid="data-problem-message" className="mt-0.5 break-words text-amber-100/80">
          {message}
        </p>
      </div>
      <button
        type="button"
        aria-label="Dismiss"
        onClick={onDismiss}
        className="grid h-7 w-7 shrink-0 place-items-center rounded-lg text-amber-200 transition-colors hover:bg-white/10"
      >
        <X size={15} />
      </button>
    </div>
  );
}
