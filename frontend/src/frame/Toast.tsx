import { AnimatePresence, motion } from "motion/react";
import { useSyncExternalStore } from "react";
import { createPortal } from "react-dom";
import type { ToastState } from "../shared/useToast";
import { cx } from "../shared/cx";

const toneClass = {
  neutral: "border-white/10 bg-zinc-900/95 text-zinc-100",
  bad: "border-rose-400/30 bg-rose-950/95 text-rose-100",
} as const;

function ToastBox({ toast }: { toast: ToastState }) {
  return (
    <motion.div
      data-toast=""
      data-bad={toast.bad ? "true" : "false"}
      initial={{ opacity: 0, y: 16 }}
      animate={{ opacity: 1, y: 0 }}
      exit={{ opacity: 0, y: 16 }}
      transition={{ duration: 0.2, ease: "easeOut" }}
      className={cx(
        "pointer-events-auto max-w-[560px] rounded-xl border px-4 py-2.5 text-sm shadow-2xl",
        toneClass[toast.bad ? "bad" : "neutral"],
      )}
    >
      {toast.text}
    </motion.div>
  );
}

// The window's first frame, drawn by the build, holds no regions (a portal has no place in its
// markup); the script takes that frame over without them and adds them at once, before any toast.
const noChanges = () => () => {};
const inThePage = () => true;
const inTheFirstFrame = () => false;

/**
 * The one toast, drawn outside the window's own tree and above every dialog, so a message stays
 * readable (and is read out) while a dialog holds the rest of the window. Both live regions stand
 * from the start, since assistive technology announces changes to a region it already knows: a
 * failure goes to the alert region, which interrupts, anything else to the polite one. They share
 * one place, so a toast of the other tone crossfades with the one it replaces.
 */
export function Toast({ toast }: { toast: ToastState | null }) {
  const region = (bad: boolean) => (
    <div role={bad ? "alert" : "status"} className="col-start-1 row-start-1 flex justify-center">
      <AnimatePresence>{toast && toast.bad === bad && <ToastBox key="toast" toast={toast} />}</AnimatePresence>
    </div>
  );
  const inBody = useSyncExternalStore(noChanges, inThePage, inTheFirstFrame);
  if (!inBody) return null;
  return createPortal(
    <div className="pointer-events-none fixed inset-x-0 bottom-6 z-[300] grid">
      {region(false)}
      {region(true)}
    </div>,
    document.body,
  );
}
