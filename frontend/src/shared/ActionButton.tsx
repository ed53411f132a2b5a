import { LoaderCircle } from "lucide-react";
import type { ReactNode } from "react";
import { cx } from "./cx";

const toneClass = {
  plain: "border border-white/10 bg-white/[.04] text-zinc-100 hover:bg-white/[.08]",
  accent: "border border-transparent bg-accent text-white hover:brightness-110",
  danger: "border border-rose-400/40 bg-rose-500/15 text-rose-200 hover:bg-rose-500/25",
} as const;

export type ActionTone = keyof typeof toneClass;

export interface ActionButtonProps {
  children: ReactNode;
  onClick?: () => void;
  busy?: boolean;
  tone?: ActionTone;
  title?: string;
  className?: string;
}

/** A button with a busy state. It sets no button type, so inside a form a click also submits the form. */
export function ActionButton({ children, onClick, busy = false, tone = "plain", title, className }: ActionButtonProps) {
  return (
    <button
      onClick={onClick}
      disabled={busy}
      aria-busy={busy || undefined}
      title={title}
      className={cx(
        "inline-flex h-9 shrink-0 items-center justify-center gap-1.5 rounded-lg px-3 text-[12.5px] font-semibold whitespace-nowrap transition active:scale-[.97]",
        toneClass[tone],
        busy && "opacity-60",
        className,
      )}
    >
      {busy && <LoaderCircle size={14} className="animate-spin" data-spinner="" />}
      {children}
    </button>
  );
}
