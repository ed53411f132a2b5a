import { motion } from "motion/react";
import type { ReactNode } from "react";
import { PRIMARY_PAGES, SECONDARY_PAGES, type PageEntry, type PageId } from "../pages/pageIds";
import { cx } from "../shared/cx";
import { LogoMark } from "./LogoMark";

const HIGHLIGHT_SPRING = { type: "spring", stiffness: 520, damping: 40 } as const;

function SidebarEntry({ entry, current, onSelect }: { entry: PageEntry; current: boolean; onSelect: () => void }) {
  const Icon = entry.icon;
  return (
    <button
      type="button"
      data-page={entry.id}
      aria-current={current ? "page" : undefined}
      onClick={onSelect}
      className={cx(
        "group relative flex h-11 w-full items-center gap-3 rounded-xl px-3 text-sm font-medium transition-colors",
        current ? "text-white" : "text-zinc-400 hover:text-zinc-200",
      )}
    >
      {current && (
        <motion.span layoutId="sidebar-highlight" transition={HIGHLIGHT_SPRING} className="absolute inset-0 rounded-xl border border-white/10 bg-white/[.06]">
          <span className="absolute top-1/2 -left-3 h-5 w-[3px] -translate-y-1/2 rounded-full bg-accent shadow-[0_0_12px_2px] shadow-accent/60" />
        </motion.span>
      )}
      <Icon
        size={18}
        className={cx("relative transition-transform group-hover:scale-110", current && "text-accent")}
      />
      <span className="relative">{entry.label}</span>
    </button>
  );
}

export function Sidebar({ page, onSelect, footer }: { page: PageId; onSelect: (page: PageId) => void; footer: ReactNode }) {
  const entries = (list: readonly PageEntry[]) =>
    list.map((entry) => (
      <SidebarEntry key={entry.id} entry={entry} current={entry.id === page} onSelect={() => onSelect(entry.id)} />
    ));
  return (
    <aside className="relative z-10 flex w-[216px] shrink-0 flex-col border-r border-line bg-black/25">
      <div data-drag-region="true" className="flex h-[72px] shrink-0 items-center gap-2.5 px-5">
        <LogoMark />
        <span className="pointer-events-none text-sm font-bold tracking-wider">VASK</span>
      </div>
      <nav className="flex flex-col gap-1 px-3">{entries(PRIMARY_PAGES)}</nav>
      <div className="mx-3 my-3 h-px bg-line" />
      <nav className="flex flex-col gap-1 px-3">{entries(SECONDARY_PAGES)}</nav>
      <div className="mt-auto p-3">{footer}</div>
    </aside>
  );
}
