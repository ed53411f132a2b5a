import { Check, FolderOpen, LoaderCircle, MousePointer2, Package, Skull, Type, Upload, WavesHorizontal } from "lucide-react";
import { ActionButton } from "../../shared/ActionButton";
import { cx } from "../../shared/cx";
import type { ModEntry, Preset } from "../../shared/types";
import type { DialogFilter } from "../../bridge";
import { IMAGE_FILE_FILTER } from "../../shared/shell";
import { createMod, switchMod } from "./keptWithoutClient";
import { activeOfKind, FONT_FILE_FILTER, OGG_FILE_FILTER, presetBusyKeys, smoothMod, ZIP_FILE_FILTER } from "./modRules";
import { ModSlotCard } from "./ModSlotCard";
import type { ModsState } from "./useModActions";
import { releaseWhenGone } from "../../shared/releaseWhenGone";

export interface OwnFile {
  key: string;
  /** The dialog's title. */
  title: string;
  label: string;
  kind: string;
  filters?: DialogFilter[];
  directory?: boolean;
}

export function SlotCards({
  state,
  onPreset,
  onDefault,
  onOwnFile,
}: {
  state: ModsState;
  onPreset: (preset: Preset) => void;
  onDefault: (mod: ModEntry | undefined) => void;
  onOwnFile: (file: OwnFile) => void;
}) {
  const mods = state.overview?.mods ?? [];
  const { busy } = state;
  const sound = activeOfKind(mods, "sound");
  const cursor = activeOfKind(mods, "cursor");
  const font = activeOfKind(mods, "font");
  const smooth = smoothMod(mods);
  const smoothOn = smooth?.enabled === true;

  const toggleSmooth = () => {
    if (smooth && smoothOn) {
      onDefault(smooth);
      return;
    }
    void state.run("smooth", "Smooth textures applied", () =>
      smooth ? switchMod(smooth.id, true) : createMod({ kind: "smooth" }),
    );
  };

  return (
    <div className="grid grid-cols-2 gap-4">
      <ModSlotCard icon={Skull} title="Death sound" desc="Roblox default" active={sound} onReset={() => onDefault(sound)}>
        <ActionButton
          busy={busy === "sound"}
          onClick={() => onOwnFile({ key: "sound", title: "Choose a death sound", label: "Death sound replaced", kind: "sound", filters: OGG_FILE_FILTER })}
        >
          <Upload size={14} />
          Choose .ogg
        </ActionButton>
      </ModSlotCard>

      <ModSlotCard icon={MousePointer2} title="Mouse cursor" desc="Roblox default" active={cursor} onReset={() => onDefault(cursor)}>
        {state.cursorPresets.map((preset) => {
          const spinning = busy !== "" && presetBusyKeys(mods, "cursor", preset.id).includes(busy);
          return (
            <button
              key={preset.id}
              type="button"
              title={preset.name}
              data-cursor={preset.id}
              aria-pressed={cursor?.preset === preset.id}
              aria-busy={spinning || undefined}
              onClick={() => onPreset(preset)}
              className={cx(
                "relative grid h-9 w-9 place-items-center rounded-lg border bg-black/20",
                cursor?.preset === preset.id ? "border-accent" : "border-white/10 hover:border-white/25",
              )}
            >
              <img ref={releaseWhenGone} src={preset.preview} alt={preset.name} draggable={false} className={cx("h-7 w-7", spinning && "opacity-30")} />
              {spinning && <LoaderCircle size={16} className="absolute animate-spin text-white" data-spinner="" />}
            </button>
          );
        })}
        <ActionButton
          busy={busy === "cursor"}
          onClick={() => onOwnFile({ key: "cursor", title: "Choose a cursor image", label: "Cursor replaced", kind: "cursor", filters: IMAGE_FILE_FILTER })}
        >
          <Upload size={14} />
          Choose image
        </ActionButton>
      </ModSlotCard>

      <ModSlotCard icon={Type} title="Font" desc="Roblox default" active={font} onReset={() => onDefault(font)}>
        <ActionButton
          busy={busy === "font"}
          onClick={() => onOwnFile({ key: "font", title: "Choose a font", label: "Font replaced", kind: "font", filters: FONT_FILE_FILTER })}
        >
          <Upload size={14} />
          Choose .ttf / .otf
        </ActionButton>
      </ModSlotCard>

      <ModSlotCard
        icon={WavesHorizontal}
        title="Texture packs"
        desc="Flatten textures or import a pack"
        active={smoothOn ? smooth : undefined}
        onReset={() => onDefault(smooth)}
      >
        <ActionButton
          tone={smoothOn ? "accent" : "plain"}
          busy={busy === (smoothOn && smooth ? smooth.id : "smooth")}
          onClick={toggleSmooth}
        >
          {smoothOn && <Check size={14} />}
          Smooth textures
        </ActionButton>
        <ActionButton
          busy={busy === "pack-dir"}
          onClick={() => onOwnFile({ key: "pack-dir", title: "Choose a texture pack folder", label: "Pack imported", kind: "pack", directory: true })}
        >
          <FolderOpen size={14} />
          Folder
        </ActionButton>
        <ActionButton
          busy={busy === "pack-zip"}
          onClick={() => onOwnFile({ key: "pack-zip", title: "Choose a texture pack (.zip)", label: "Pack imported", kind: "pack", filters: ZIP_FILE_FILTER })}
        >
          <Package size={14} />
          .zip
        </ActionButton>
      </ModSlotCard>
    </div>
  );
}
