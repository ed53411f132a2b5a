import type { ReactNode } from "react";

export function SettingRow({ title, desc, children }: { title: ReactNode; desc: ReactNode; children?: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-8 px-5 py-4">
      <div className="min-w-0">
        <div className="text-sm font-medium">{title}</div>
        <div className="mt-0.5 text-[13px] text-zinc-400">{desc}</div>
      </div>
      {children !== undefined && <div className="shrink-0">{children}</div>}
    </div>
  );
}
