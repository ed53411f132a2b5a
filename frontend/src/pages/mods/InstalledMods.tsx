import { Download, LoaderCircle, Package, Pencil, RotateCcw, Search, Trash, TriangleExclamationPoint } from "lucide-react";
import { AnimatePresence, motion } from "motion/react";
import { useState } from "react";
import { ActionButton } from "../../shared/ActionButton";
import { commandApi } from "../../shared/commands";
import { cx } from "../../shared/cx";
import { Switch } from "../../shared/Switch";
import type { ModEntry } from "../../shared/types";
import { fileCount, kindShown, modListed, MOD_KINDS, type KindFilter } from "./modRules";
import type { ModsState } from "./useModActions";

export function InstalledMods({
  state,
  onRename,
  onExport,
}: {
  state: ModsState;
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
        <div className="skeleton h-24 rounded-2xl" />
      ) : mods.length === 0 ? (
        <p className="panel rounded-2xl p-5 text-sm text-zinc-400">
          No mods yet. Pick a skybox above to try one; you can switch it off again with one click.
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

const iconButton =
  "grid h-8 w-8 place-items-center rounded-lg text-zinc-400 transition-colors hover:bg-white/10 hover:text-white disabled:opacity-40 disabled:hover:bg-transparent";

function ModRow({
  mod,
  busy,
  state,
  onRename,
  onExport,
}: {
  mod: ModEntry;
  busy: string;
  state: ModsState;
  onRename: (mod: ModEntry) => void;
  onExport: (mod: ModEntry) => void;
}) {
  const shown = kindShown(mod.kind);
  const Icon = shown.icon;
  const locked = busy !== "";
  return (
    <div data-mod={mod.id} className="flex items-center gap-3 border-t border-line px-4 py-3">
      <div className={cx("grid h-9 w-9 shrink-0 place-items-center rounded-lg", mod.enabled ? "bg-accent text-white" : "bg-white/[.06] text-zinc-400")}>
        <Icon size={16} data-kind-icon={shown.kind} />
      </div>
      <div className="min-w-0 flex-1">
        <div className={cx("truncate text-sm font-medium", mod.enabled ? "text-white" : "text-zinc-400")}>{mod.name}</div>
        <div className="flex items-center gap-1 truncate text-xs text-zinc-500">
          <span>
            {shown.label} · {fileCount(mod.files)}
          </span>
          {mod.conflicts.length > 0 && (
            <span className="flex items-center gap-1 text-amber-300">
              <TriangleExclamationPoint size={12} />
              {` overlaps ${mod.conflicts.join(", ")}`}
            </span>
          )}
        </div>
      </div>
      {busy === mod.id && <LoaderCircle size={16} className="animate-spin text-zinc-400" data-spinner="" />}
      <button type="button" title="Rename mod" aria-label="Rename mod" disabled={locked} onClick={() => onRename(mod)} className={iconButton}>
        <Pencil size={15} />
      </button>
      <button
        type="button"
        title="Export portable mod ZIP"
        aria-label="Export portable mod ZIP"
        disabled={locked}
        onClick={() => onExport(mod)}
        className={iconButton}
      >
        <Download size={15} />
      </button>
      <button
        type="button"
        title="Remove mod (can be undone)"
        aria-label="Remove mod (can be undone)"
        disabled={locked}
        onClick={() => state.run(mod.id, `${mod.name} removed`, () => commandApi.modDelete(mod.id))}
        className={cx(iconButton, "hover:text-rose-400")}
      >
        <Trash size={15} />
      </button>
      <Switch
        on={mod.enabled}
        disabled={locked}
        label={mod.name}
        onChange={(on) => state.run(mod.id, `${mod.name} ${on ? "enabled" : "disabled"}`, () => commandApi.modToggle(mod.id, on))}
      />
    </div>
  );
}
