import { motion } from "motion/react";
import { cx } from "../../shared/cx";

const KNOB_SPRING = { type: "spring", stiffness: 600, damping: 34 } as const;

const trackClass = {
  on: "bg-accent",
  off: "bg-white/10",
} as const;

/** The settings page's switch; it keeps no state of its own. */
export function ToggleSwitch({ on, onChange, label }: { on: boolean; onChange: (next: boolean) => void; label?: string }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      onClick={() => onChange(!on)}
      className={cx("relative h-6 w-11 shrink-0 rounded-full p-0.5 transition-colors", trackClass[on ? "on" : "off"])}
    >
      <motion.span
        className="block h-5 w-5 rounded-full bg-white shadow-md"
        initial={false}
        animate={{ x: on ? 20 : 0 }}
        transition={KNOB_SPRING}
      />
    </button>
  );
}
