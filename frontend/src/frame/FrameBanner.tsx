import { TriangleAlert, X } from "lucide-react";
import { cx } from "../shared/cx";

const toneClass = {
  rose: {
    box: "border-rose-400/30 bg-rose-950/70 text-rose-100",
    icon: "text-rose-300",
    message: "text-rose-100/80",
    dismiss: "text-rose-200",
  },
  amber: {
    box: "border-amber-400/30 bg-amber-950/70 text-amber-100",
    icon: "text-amber-300",
    message: "text-amber-100/80",
    dismiss: "text-amber-200",
  },
} as const;

/**
 * A message above the pages that stays until the player dismisses it: for what happened while
 * they may not have been watching the window.
 */
export function FrameBanner({
  tone,
  title,
  message,
  testId,
  onDismiss,
}: {
  tone: keyof typeof toneClass;
  title: string;
  message: string;
  testId: string;
  onDismiss: () => void;
}) {
  const colours = toneClass[tone];
  return (
    <div
      role="alert"
      data-testid={testId}
      className={cx("mx-6 mb-4 flex items-start gap-3 rounded-2xl border px-4 py-3 text-sm", colours.box)}
    >
      <TriangleAlert size={16} className={cx("mt-0.5 shrink-0", colours.icon)} />
      <div className="min-w-0 flex-1">
        <p className="font-medium">{title}</p>
        <p data-testid={`${testId}-message`} className={cx("mt-0.5 break-words", colours.message)}>
          {message}
        </p>
      </div>
      <button
        type="button"
        aria-label="Dismiss"
        onClick={onDismiss}
        className={cx(
          "grid h-7 w-7 shrink-0 place-items-center rounded-lg transition-colors hover:bg-white/10",
          colours.dismiss,
        )}
      >
        <X size={15} />
      </button>
    </div>
  );
}
