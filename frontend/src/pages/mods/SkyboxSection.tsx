import { Check, CloudMoon, ImagePlus, LoaderCircle, RotateCcw, Upload } from "lucide-react";
import { AnimatePresence, motion } from "motion/react";
import { useState } from "react";
import { ActionButton } from "../../shared/ActionButton";
import { cx } from "../../shared/cx";
import { EASE } from "../../shared/motion";
import { IMAGE_FILE_FILTER, openFileDialog } from "../../shared/shell";
import { Skeleton } from "../../shared/Skeleton";
import type { ModEntry, Preset } from "../../shared/types";
import type { ToastFn } from "../pageProps";
import { createMod } from "./keptWithoutClient";
import { baseName, presetBusyKeys, SKY_FACES } from "./modRules";
import { useCreateProgress } from "./useCreateProgress";
import type { ModsState } from "./useModActions";
import { releaseWhenGone } from "../../shared/releaseWhenGone";

export function SkyboxSection({
  state,
  activeSky,
  onPreset,
  onDefault,
  onToast,
}: {
  state: ModsState;
  activeSky: ModEntry | undefined;
  onPreset: (preset: Preset) => void;
  onDefault: (mod: ModEntry | undefined) => void;
  onToast: ToastFn;
}) {
  const [importOpen, setImportOpen] = useState(false);
  const [faces, setFaces] = useState<Record<string, string>>({});
  const [skyName, setSkyName] = useState("");
  const { busy, skyPresets, overview } = state;
  const { progress, follow } = useCreateProgress();

  const pickFace = async (face: (typeof SKY_FACES)[number]) => {
    const title = `Sky picture: ${face.label}`;
    const path = await openFileDialog({ title, multiple: false, directory: false, filters: IMAGE_FILE_FILTER }).catch(() => null);
    if (typeof path === "string" && state.alive()) setFaces((current) => ({ ...current, [face.id]: path }));
  };

  const applySky = async () => {
    if (SKY_FACES.some((face) => !faces[face.id])) {
      onToast("Pick an image for all six sides first.", true);
      return;
    }
    const chosen = Object.fromEntries(SKY_FACES.map((face) => [face.id, faces[face.id]]));
    const ok = await state.run("sky-import", "Custom skybox applied", () =>
      follow(SKY_FACES.length, (progressKey) =>
        createMod({ kind: "skybox-import", name: skyName, faces: chosen, progressKey }),
      ),
    );
    if (ok && state.alive()) {
      setImportOpen(false);
      setFaces({});
      setSkyName("");
    }
  };

  const mods = overview?.mods ?? [];

  return (
    <section data-section="Skybox">
      <div className="mb-3 flex items-center gap-2.5">
        <CloudMoon size={16} className="text-accent" />
        <h2 className="text-[15px] font-semibold">Skybox</h2>
        <span className="text-xs text-zinc-500">Only shows in games that don't set a sky of their own (most big games do)</span>
        <div className="ml-auto flex gap-2">
          {activeSky && (
            <ActionButton busy={busy === activeSky.id} onClick={() => onDefault(activeSky)}>
              <RotateCcw size={14} />
              Default sky
            </ActionButton>
          )}
          <ActionButton onClick={() => setImportOpen((open) => !open)}>
            <ImagePlus size={14} />
            Use my own images
          </ActionButton>
        </div>
      </div>

      <AnimatePresence initial={false}>
        {importOpen && (
          <motion.div
            key="own-sky"
            data-own-sky=""
            initial={{ height: 0, opacity: 0 }}
            animate={{ height: "auto", opacity: 1 }}
            exit={{ height: 0, opacity: 0 }}
            transition={{ duration: 0.25, ease: EASE }}
            className="overflow-hidden"
          >
            <div className="panel mb-4 rounded-2xl p-4">
              <div className="grid grid-cols-6 gap-2">
                {SKY_FACES.map((face) => {
                  const path = faces[face.id];
                  return (
                    <button
                      key={face.id}
                      type="button"
                      data-face={face.id}
                      onClick={() => pickFace(face)}
                      className="flex h-[74px] min-w-0 flex-col items-center justify-center gap-1 rounded-xl border border-dashed border-white/15 px-2 text-xs text-zinc-300 hover:border-white/30"
                    >
                      {path ? <Check size={16} className="text-accent" /> : <Upload size={16} className="text-zinc-500" />}
                      <span className="font-medium">{face.label}</span>
                      {path && <span className="w-full truncate text-[10.5px] text-zinc-500">{baseName(path)}</span>}
                    </button>
                  );
                })}
              </div>
              <div className="mt-3 flex items-center gap-2">
                <input
                  value={skyName}
                  aria-label="Sky name"
                  placeholder="Name (optional)"
                  onChange={(event) => setSkyName(event.target.value)}
                  className="h-9 min-w-0 flex-1 rounded-lg border border-white/10 bg-black/20 px-3 text-sm outline-none focus:border-accent/60"
                />
                <ActionButton tone="accent" busy={busy === "sky-import"} onClick={applySky}>
                  {busy === "sky-import" && progress ? `Applying… ${progress.done}/${progress.total}` : "Apply skybox"}
                </ActionButton>
              </div>
              <p className="mt-2 text-xs text-zinc-500">Square images work best; they are resized to 1024 × 1024.</p>
            </div>
          </motion.div>
        )}
      </AnimatePresence>

      <div className="grid grid-cols-4 gap-3">
        {skyPresets === null
          ? Array.from({ length: 8 }, (_, index) => (
              <Skeleton key={index} waiting={state.waiting.skyPresets} className="aspect-video rounded-xl" />
            ))
          : skyPresets.map((preset, index) => {
              const inUse = activeSky?.preset === preset.id;
              const spinning = busy !== "" && presetBusyKeys(mods, "skybox", preset.id).includes(busy);
              return (
                <motion.button
                  key={preset.id}
                  type="button"
                  data-sky={preset.id}
                  aria-pressed={inUse}
                  aria-busy={spinning || undefined}
                  onClick={() => onPreset(preset)}
                  initial={{ opacity: 0, y: 12 }}
                  animate={{ opacity: 1, y: 0 }}
                  transition={{ duration: 0.4, ease: EASE, delay: index * 0.04 }}
                  className={cx(
                    "group relative aspect-video overflow-hidden rounded-xl border text-left",
                    inUse ? "border-accent shadow-[0_0_24px_-6px] shadow-accent" : "border-white/10",
                  )}
                >
                  <img
                    ref={releaseWhenGone}
                    src={preset.preview}
                    alt=""
                    draggable={false}
                    className="absolute inset-0 h-full w-full object-cover transition-transform duration-700 group-hover:scale-105"
                  />
                  <span className="absolute inset-x-0 bottom-0 bg-gradient-to-t from-black/80 to-transparent px-2.5 pt-6 pb-2 text-xs font-semibold text-white">
                    {preset.name}
                  </span>
                  {(inUse || spinning) && (
                    <span className="absolute top-2 right-2 grid h-6 w-6 place-items-center rounded-full bg-accent text-white">
                      {spinning ? <LoaderCircle size={13} className="animate-spin" data-spinner="" /> : <Check size={13} />}
                    </span>
                  )}
                </motion.button>
              );
            })}
      </div>
    </section>
  );
}
