import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";

export function Block({ icon: Icon, title, hint, children }: { icon: LucideIcon; title: string; hint?: string; children: ReactNode }) {
  return (
    <section data-block={title} className="panel rounded-2xl p-5">
      <div className="mb-4 flex items-center gap-2.5">
        <Icon size={16} className="text-accent" />
        <h2 className="text-[15px] font-semibold">{title}</h2>
        {hint && <span className="text-xs text-zinc-500">{hint}</span>}
      </div>
      {children}
    </section>
  );
}
