import { CloudMoon, MousePointer2, Package, Skull, Type, WavesHorizontal, type LucideIcon } from "lucide-react";
import type { DialogFilter } from "../../bridge";
import type { ModEntry, ModsOverview } from "../../shared/types";

export interface ModKind {
  kind: string;
  label: string;
  icon: LucideIcon;
}

export const MOD_KINDS: readonly ModKind[] = [
  { kind: "skybox", label: "Skybox", icon: CloudMoon },
  { kind: "sound", label: "Death sound", icon: Skull },
  { kind: "cursor", label: "Cursor", icon: MousePointer2 },
  { kind: "font", label: "Font", icon: Type },
  { kind: "textures", label: "Textures", icon: WavesHorizontal },
  { kind: "pack", label: "Pack", icon: Package },
];

const PACK = MOD_KINDS[MOD_KINDS.length - 1];

/** How a mod is shown; a kind outside the table is shown as a pack. */
export function kindShown(kind: string): ModKind {
  return MOD_KINDS.find((entry) => entry.kind === kind) ?? PACK;
}

/** The toast label of a kind; an unknown kind is just a "Mod". */
export function kindLabel(kind: string): string {
  return MOD_KINDS.find((entry) => entry.kind === kind)?.label ?? "Mod";
}

export const SKY_FACES = [
  { id: "ft", label: "Front" },
  { id: "bk", label: "Back" },
  { id: "lf", label: "Left" },
  { id: "rt", label: "Right" },
  { id: "up", label: "Up" },
  { id: "dn", label: "Down" },
] as const;

export const OGG_FILE_FILTER: DialogFilter[] = [{ name: "Ogg audio", extensions: ["ogg"] }];
export const FONT_FILE_FILTER: DialogFilter[] = [{ name: "Fonts", extensions: ["ttf", "otf"] }];
export const ZIP_FILE_FILTER: DialogFilter[] = [{ name: "Zip", extensions: ["zip"] }];
export const EXPORT_FILE_FILTER: DialogFilter[] = [{ name: "ZIP archive", extensions: ["zip"] }];

/** The first enabled mod of a kind: the one in force. */
export function activeOfKind(mods: ModEntry[], kind: string): ModEntry | undefined {
  return mods.find((mod) => mod.kind === kind && mod.enabled);
}

/**
 * The busy keys of the actions a preset's tile or button starts: making its mod, or switching the
 * mod it already has.
 */
export function presetBusyKeys(mods: ModEntry[], kind: "skybox" | "cursor", preset: string): string[] {
  const mod = mods.find((entry) => entry.kind === kind && entry.preset === preset);
  return mod ? [`${kind}-${preset}`, mod.id] : [`${kind}-${preset}`];
}

export function smoothMod(mods: ModEntry[]): ModEntry | undefined {
  return mods.find((mod) => mod.kind === "textures" && mod.preset === "smooth");
}

/** A file name that survives every file system: letters, digits, spaces and "-" only. */
export function exportName(name: string): string {
  const kept = name.replace(/[^A-Za-z0-9 -]/g, "");
  return `${kept === "" ? "vask-mod" : kept}.zip`;
}

export type KindFilter = "all" | "enabled" | string;

export function modListed(mod: ModEntry, search: string, kindFilter: KindFilter): boolean {
  const kindOk = kindFilter === "all" || (kindFilter === "enabled" ? mod.enabled : mod.kind === kindFilter);
  return kindOk && `${mod.name} ${mod.kind}`.toLowerCase().includes(search.toLowerCase());
}

/** The file name after the last "/" or "\". */
export function baseName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

export function fileCount(count: number): string {
  return `${count} ${count === 1 ? "file" : "files"}`;
}

/**
 * What the header says of Roblox's files after its first sentence: that a change waits to reach
 * them (the count of what they hold then is not what the mods say), or how many are replaced now.
 * Null when there is nothing to say.
 */
export function clientFilesSentence(overview: ModsOverview | null): string | null {
  if (!overview) return null;
  if (overview.pending) {
    return overview.version === ""
      ? "Your latest changes wait for Roblox: they go into it as soon as Vask finds it again."
      : "Some changes haven't reached Roblox's files yet; Vask tries again when you next start a game.";
  }
  return overview.replaced > 0 ? `${fileCount(overview.replaced)} replaced right now.` : null;
}
