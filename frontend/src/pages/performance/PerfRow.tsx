import type { ReactNode } from "react";

export function PerfRow({ title, desc, children }: { title: string; desc?: string; children: ReactNode }) {
  return (
    <div data-row={title} className="flex items-center justify-between gap-4 py-2.5">
      <div className="min-w-0">
        <div className="text-sm font-medium">{title}</div>
        {desc && <div className="mt-0.5 text-xs text-zinc-400">{desc}</div>}
      </div>
      <div className="shrink-0">{children}</div>
    </div>
  );
}
