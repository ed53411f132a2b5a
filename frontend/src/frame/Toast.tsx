import { AnimatePresence, motion } from "motion/react";
import type { ToastState } from "../shared/useToast";
import { cx } from "../shared/cx";

const toneClass = {
  neutral: "border-white/10 bg-zinc-900/95 text-zinc-100",
  bad: "border-rose-400/30 bg-rose-950/95 text-rose-100",
} as const;

export function Toast({ toast }: { toast: ToastState | null }) {
  return (
    <div className="pointer-events-none fixed inset-x-0 bottom-6 z-50 flex justify-center">
      <AnimatePresence>
        {toast && (
          <motion.div
            key="toast"
            role="status"
            data-bad={toast.bad ? "true" : "false"}
            initial={{ opacity: 0, y: 16 }}
            animate={{ opacity: 1, y: 0 }}
            exit={{ opacity: 0, y: 16 }}
            transition={{ duration: 0.2, ease: "easeOut" }}
            className={cx(
              "pointer-events-auto max-w-[560px] rounded-xl border px-4 py-2.5 text-sm shadow-2xl backdrop-blur-md",
              toneClass[toast.bad ? "bad" : "neutral"],
            )}
          >
            {toast.text}
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}
