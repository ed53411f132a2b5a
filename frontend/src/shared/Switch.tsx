import { motion } from "motion/react";
import { cx } from "./cx";

const KNOB_SPRING = { type: "spring", stiffness: 600, damping: 34 } as const;

export interface SwitchProps {
  on: boolean;
  onChange: (on: boolean) => void;
  disabled?: boolean;
  label?: string;
}

/** An on/off switch. It sets no button type, so inside a form a click also submits the form. */
export function Switch({ on, onChange, disabled = false, label }: SwitchProps) {
  return (
    <button
      role="switch"
      aria-checked={on}
      aria-label={label}
      disabled={disabled}
      onClick={() => onChange(!on)}
      className={cx(
        "relative flex h-6 w-11 shrink-0 items-center rounded-full p-0.5 transition-colors",
        on ? "justify-end bg-accent" : "justify-start bg-white/10",
        disabled && "opacity-50",
      )}
    >
      <motion.span layout transition={KNOB_SPRING} className="block h-5 w-5 rounded-full bg-white shadow" />
    </button>
  );
}
