import { Download, LoaderCircle, Pencil, Trash, TriangleExclamationPoint } from "lucide-react";
import { commandApi } from "../../shared/commands";
import { cx } from "../../shared/cx";
import { Switch } from "../../shared/Switch";
import type { ModEntry } from "../../shared/types";
import { switchMod } from "./keptWithoutClient";
import { fileCount, kindShown } from "./modRules";
import type { ModsState } from "./useModActions";

const iconButton =
  "grid h-8 w-8 place-items-center rounded-lg text-zinc-400 transition-colors hover:bg-white/10 hover:text-white disabled:opacity-40 disabled:hover:bg-transparent";

export function ModRow({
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
        onChange={(on) => state.run(mod.id, `${mod.name} ${on ? "enabled" : "disabled"}`, () => switchMod(mod.id, on))}
      />
    </div>
  );
}
