import { Cog, Crosshair, Gauge, House, Layers, Users, type LucideIcon } from "lucide-react";

export type PageId = "home" | "mods" | "performance" | "overlay" | "account" | "settings";

export interface PageEntry {
  id: PageId;
  icon: LucideIcon;
  label: string;
}

export const PRIMARY_PAGES: readonly PageEntry[] = [
  { id: "home", icon: House, label: "Home" },
  { id: "mods", icon: Layers, label: "Mods" },
  { id: "performance", icon: Gauge, label: "Performance" },
  { id: "overlay", icon: Crosshair, label: "Overlay" },
];

export const SECONDARY_PAGES: readonly PageEntry[] = [
  { id: "account", icon: Users, label: "Account" },
  { id: "settings", icon: Cog, label: "Settings" },
];

export const ALL_PAGES: readonly PageEntry[] = [...PRIMARY_PAGES, ...SECONDARY_PAGES];

const PAGE_IDS: readonly string[] = ALL_PAGES.map((page) => page.id);

/** The page a start argument or a "navigate" payload names: exactly one of the six ids, else none. */
export function pageFromValue(value: unknown): PageId | null {
  return typeof value === "string" && PAGE_IDS.includes(value) ? (value as PageId) : null;
}
