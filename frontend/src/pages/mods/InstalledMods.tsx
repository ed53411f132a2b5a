import { Package, RotateCcw, Search } from "lucide-react";
import { AnimatePresence, motion } from "motion/react";
import { useState } from "react";
import { ActionButton } from "../../shared/ActionButton";
import { commandApi } from "../../shared/commands";
import { Skeleton } from "../../shared/Skeleton";
import { clientNotFoundText } from "../../shared/systemWords";
import type { ModEntry, Status } from "../../shared/types";
import { modListed, MOD_KINDS, type KindFilter } from "./modRules";
import { ModRow } from "./ModRow";
import type { ModsState } from "./useModActions";

// Without a client a new mod is kept but cannot be put into Roblox, so the empty list invites
// nothing then; it says where Roblox was looked for instead.
function emptyText(status: Status | null): string {
  if (status?.installed !== false) return "No mods yet. Pick a skybox above to try one; you can switch it off again with one click.";
  return `No mods yet. Mods go into Roblox, which ${clientNotFoundText(status)}`;
}

export function InstalledMods({
  state,
  status,
  onRename,
  onExport,
}: {
  state: ModsState;
  status: Status | null;
  onRename: (mod: ModEntry) => void;
  onExport: (mod: ModEntry) => void;
}) {
  const [search, setSearch] = useState("");
  const [kindFilter, setKindFilter] = useState<KindFilter>("all");
  const { overview, busy } = state;
  const mods = overview?.mods ?? [];
  const listed = mods.filter((mod) => modListed(mod, search, kindFilter));
  const anyBusy = busy !== "";

  return (
    <section data-section="Installed mods">
      <div className="mb-3 flex items-center gap-2.5">
        <Package size={16} className="text-accent" />
        <h2 className="text-[15px] font-semibold">Installed mods</h2>
        {overview && (
          <span data-mod-count="" className="rounded-full bg-white/10 px-2 py-0.5 text-[11px] font-semibold text-zinc-300">
            {mods.length}
          </span>
        )}
        <div className="ml-auto flex gap-2">
          {overview && overview.removed !== 0 && (
            <ActionButton
              busy={anyBusy}
              onClick={() => state.run("undo-delete", "Removed mod restored to your library", commandApi.modUndoDelete)}
            >
              <RotateCcw size={14} />
              Undo remove
            </ActionButton>
          )}
          {mods.some((mod) => mod.enabled) && (
            <ActionButton busy={anyBusy} onClick={() => state.run("disable-all", "All mods switched off", commandApi.modsDisableAll)}>
              Switch all off
            </ActionButton>
          )}
        </div>
      </div>

      {mods.length > 0 && (
        <div className="mb-3 flex gap-2">
          <label className="flex h-9 min-w-[210px] items-center gap-2 rounded-lg border border-white/10 bg-black/20 px-3 focus-within:border-accent/60">
            <Search size={14} className="text-zinc-500" />
            <input
              value={search}
              aria-label="Find a mod"
              placeholder="Find a mod…"
              onChange={(event) => setSearch(event.target.value)}
              className="min-w-0 flex-1 bg-transparent text-sm outline-none"
            />
          </label>
          <select
            aria-label="Kind"
            value={kindFilter}
            onChange={(event) => setKindFilter(event.target.value)}
            className="h-9 rounded-lg border border-white/10 bg-zinc-900 px-2.5 text-sm outline-none focus:border-accent/60"
          >
            <option value="all">All mods</option>
            <option value="enabled">Enabled</option>
            {MOD_KINDS.map((entry) => (
              <option key={entry.kind} value={entry.kind}>
                {entry.label}
              </option>
            ))}
          </select>
        </div>
      )}

      {!overview ? (
        <Skeleton waiting={state.waiting.overview} className="h-24 rounded-2xl" />
      ) : mods.length === 0 ? (
        <p data-empty-mods="" className="panel rounded-2xl p-5 text-sm text-zinc-400">
          {emptyText(status)}
        </p>
      ) : listed.length === 0 ? (
        <p className="panel rounded-2xl p-5 text-sm text-zinc-400">No mods match your search.</p>
      ) : (
        <div className="panel overflow-hidden rounded-2xl">
          <AnimatePresence initial={false}>
            {listed.map((mod) => (
              <motion.div
                key={mod.id}
                initial={{ opacity: 0, height: 0 }}
                animate={{ opacity: 1, height: "auto" }}
                exit={{ opacity: 0, height: 0 }}
                className="overflow-hidden"
              >
                <ModRow mod={mod} busy={busy} state={state} onRename={onRename} onExport={onExport} />
              </motion.div>
            ))}
          </AnimatePresence>
        </div>
      )}
    </section>
  );
}
