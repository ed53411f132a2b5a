import { motion } from "motion/react";
import { useId } from "react";
import { cx } from "../../shared/cx";
import type { Option } from "./constants";

const HIGHLIGHT_SPRING = { type: "spring", stiffness: 500, damping: 36 } as const;

/** A click reports its option even when it is already the selected one. */
export function SegmentedControl({
  value,
  options,
  onChange,
  disabled = false,
  className,
}: {
  value: string;
  options: readonly Option[];
  onChange: (value: string) => void;
  /** Out of reach for pointer and keyboard alike, drawn faded. */
  disabled?: boolean;
  className?: string;
}) {
  const highlight = useId();
  return (
    <div className={cx("flex rounded-lg border border-white/10 bg-black/20 p-0.5", disabled && "opacity-40", className)}>
      {options.map(([option, label]) => (
        <button
          key={option}
          type="button"
          aria-pressed={option === value}
          disabled={disabled}
          onClick={() => onChange(option)}
          className={cx(
            "relative rounded-md px-2.5 py-1 text-xs font-medium transition-colors",
            option === value ? "text-white" : "text-zinc-400 enabled:hover:text-zinc-200",
          )}
        >
          {option === value && (
            <motion.span layoutId={highlight} transition={HIGHLIGHT_SPRING} className="absolute inset-0 rounded-md bg-white/10" />
          )}
          <span className="relative">{label}</span>
        </button>
      ))}
    </div>
  );
}
