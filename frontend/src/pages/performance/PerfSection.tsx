import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { cx } from "../../shared/cx";

export function PerfSection({
  icon: Icon,
  title,
  hint,
  children,
  className,
}: {
  icon: LucideIcon;
  title: string;
  hint?: string;
  children: ReactNode;
  className?: string;
}) {
  return (
    <section data-section={title} className={cx("panel rounded-2xl p-5", className)}>
      <div className="mb-4 flex items-baseline gap-2.5">
        <Icon size={16} className="translate-y-0.5 self-start text-accent" />
        <h2 className="text-[15px] font-semibold">{title}</h2>
        {hint && <span className="text-xs text-zinc-500">{hint}</span>}
      </div>
      {children}
    </section>
  );
}
