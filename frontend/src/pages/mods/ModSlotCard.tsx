import { RotateCcw, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { cx } from "../../shared/cx";
import type { ModEntry } from "../../shared/types";

export function ModSlotCard({
  icon: Icon,
  title,
  desc,
  active,
  onReset,
  children,
}: {
  icon: LucideIcon;
  title: string;
  desc: string;
  active: ModEntry | undefined;
  onReset: () => void;
  children: ReactNode;
}) {
  return (
    <section data-card={title} className="panel rounded-2xl p-5">
      <div className="flex items-center gap-3">
        <div
          className={cx(
            "grid h-10 w-10 shrink-0 place-items-center rounded-xl",
            active ? "bg-accent text-white" : "bg-white/[.06] text-zinc-400",
          )}
        >
          <Icon size={18} />
        </div>
        <div className="min-w-0 flex-1">
          <div className="text-sm font-semibold">{title}</div>
          <div data-active-name="" className="truncate text-xs text-zinc-400">
            {active ? active.name : desc}
          </div>
        </div>
        {active && (
          <button
            type="button"
            title="Back to Roblox default"
            aria-label="Back to Roblox default"
            onClick={onReset}
            className="grid h-8 w-8 place-items-center rounded-lg border border-white/10 bg-white/[.04] text-zinc-300 hover:bg-white/[.1]"
          >
            <RotateCcw size={14} />
          </button>
        )}
      </div>
      <div className="mt-4 flex flex-wrap items-center gap-2">{children}</div>
    </section>
  );
}
