import { RotateCcw, TriangleExclamationPoint } from "lucide-react";
import { AnimatePresence, motion } from "motion/react";
import { useState } from "react";
import { ActionButton } from "../shared/ActionButton";
import { commandApi, failureText } from "../shared/commands";
import { leftAfterRestore } from "../shared/flagsLeft";
import { openFileDialog, saveFileDialog } from "../shared/shell";
import type { ModEntry, Preset } from "../shared/types";
import { InstalledMods } from "./mods/InstalledMods";
import { createMod, switchMod } from "./mods/keptWithoutClient";
import { activeOfKind, clientFilesSentence, EXPORT_FILE_FILTER, exportName, kindLabel } from "./mods/modRules";
import { RenameDialog } from "./mods/RenameDialog";
import { SkyboxSection } from "./mods/SkyboxSection";
import { SlotCards, type OwnFile } from "./mods/SlotCards";
import { useModActions } from "./mods/useModActions";
import { useRestoreArm } from "./mods/useRestoreArm";
import type { ModsPageProps } from "./pageProps";

const RESTORE_ARM_MS = 4000;

export function ModsPage({ running, status, onToast }: ModsPageProps) {
  const state = useModActions(running, onToast);
  const { overview, busy, run } = state;
  const mods = overview?.mods ?? [];
  const [renaming, setRenaming] = useState<ModEntry | null>(null);

  const backToDefault = (mod: ModEntry | undefined) => {
    if (!mod) return;
    void run(mod.id, `${kindLabel(mod.kind)} back to default`, () => commandApi.modToggle(mod.id, false));
  };

  // Uses the mod a preset already has rather than making a second one.
  const togglePreset = (kind: "skybox" | "cursor", preset: Preset) => {
    if (busy !== "") return;
    const mod = mods.find((entry) => entry.kind === kind && entry.preset === preset.id);
    if (mod?.enabled) {
      backToDefault(mod);
      return;
    }
    void run(`${kind}-${preset.id}`, `${preset.name} ${kind} applied`, () =>
      mod ? switchMod(mod.id, true) : createMod({ kind: `${kind}-preset`, preset: preset.id }),
    );
  };

  const ownFile = async ({ key, title, label, kind, filters, directory = false }: OwnFile) => {
    const options = filters ? { title, multiple: false, directory, filters } : { title, multiple: false, directory };
    const path = await openFileDialog(options).catch(() => null);
    if (typeof path === "string") await run(key, label, () => createMod({ kind, path }));
  };

  const [armed, restore] = useRestoreArm(RESTORE_ARM_MS, () => {
    void run("restore", "Stock Roblox restored, all mods switched off", commandApi.modsRestoreStock, (report) =>
      leftAfterRestore(report.flagsLeft ?? []),
    );
  });

  const exportMod = async (mod: ModEntry) => {
    const path = await saveFileDialog({ title: "Export mod", defaultPath: exportName(mod.name), filters: EXPORT_FILE_FILTER }).catch(() => null);
    if (typeof path !== "string") return;
    state.setBusy(mod.id);
    try {
      await commandApi.modExport(mod.id, path);
      onToast("Mod exported. Import the ZIP from Texture packs on another PC.");
    } catch (reason) {
      onToast(failureText(reason), true);
    }
    if (state.alive()) state.setBusy("");
  };

  const conflicted = mods.filter((mod) => mod.conflicts.length > 0);
  const clientFiles = clientFilesSentence(overview);

  return (
    <div className="mx-auto flex w-full max-w-[1040px] flex-col gap-6">
      <div className="flex items-start justify-between gap-6">
        <div>
          <h1 className="text-2xl font-semibold">Mods</h1>
          <p className="mt-1 text-sm text-zinc-400">
            File replacements only. Every original is backed up first, and mods are re-applied after Roblox updates.
            {clientFiles && (
              <span data-client-files="" className={overview?.pending ? "text-amber-200/80" : "text-zinc-500"}>{` ${clientFiles}`}</span>
            )}
          </p>
        </div>
        <ActionButton tone={armed ? "danger" : "plain"} busy={busy === "restore"} onClick={restore}>
          <RotateCcw size={14} />
          {armed ? "Click again to confirm" : "Restore stock Roblox"}
        </ActionButton>
      </div>

      {overview?.ledgerError && (
        <div data-ledger-error="" className="flex gap-3 rounded-2xl border border-red-400/30 bg-red-400/10 p-4 text-sm text-red-100">
          <TriangleExclamationPoint size={18} className="shrink-0 text-red-300" />
          <div>{overview.ledgerError}</div>
        </div>
      )}

      <AnimatePresence initial={false}>
        {conflicted.length > 0 && (
          <motion.div
            key="conflicts"
            initial={{ height: 0, opacity: 0 }}
            animate={{ height: "auto", opacity: 1 }}
            exit={{ height: 0, opacity: 0 }}
            className="overflow-hidden"
          >
            <div data-conflicts="" className="flex gap-3 rounded-2xl border border-amber-400/30 bg-amber-400/10 p-4 text-sm text-amber-100">
              <TriangleExclamationPoint size={18} className="shrink-0 text-amber-300" />
              <div>
                <div className="font-semibold">Some mods replace the same files</div>
                {conflicted.map((mod) => (
                  <div key={mod.id} className="mt-1 text-amber-100/80">
                    {`${mod.name} overlaps with ${mod.conflicts.join(", ")}. The one added last wins.`}
                  </div>
                ))}
              </div>
            </div>
          </motion.div>
        )}
      </AnimatePresence>

      <SkyboxSection
        state={state}
        activeSky={activeOfKind(mods, "skybox")}
        onPreset={(preset) => togglePreset("skybox", preset)}
        onDefault={backToDefault}
        onToast={onToast}
      />
      <SlotCards
        state={state}
        onPreset={(preset) => togglePreset("cursor", preset)}
        onDefault={backToDefault}
        onOwnFile={ownFile}
      />
      <InstalledMods state={state} status={status} onRename={setRenaming} onExport={exportMod} />

      {renaming && (
        <RenameDialog
          mod={renaming}
          onToast={onToast}
          onClose={() => setRenaming(null)}
          onRenamed={() => {
            setRenaming(null);
            state.reload();
          }}
        />
      )}
    </div>
  );
}
