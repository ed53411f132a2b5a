import { motion } from "motion/react";
import { Play, Star } from "lucide-react";
import type { ReactNode } from "react";
import { GameImage } from "../../shared/GameImage";
import { cx } from "../../shared/cx";
import { EASE } from "../../shared/motion";
import { tileDelay, tileName } from "./homeModel";

/** What a tile shows: a home game or a chart card, with its caption worked out by the page. */
export interface TileGame {
  universeId: number;
  placeId: number;
  name: string;
  icon: string;
  favourite: boolean;
  meta: ReactNode;
}

// The tile's 136 px, grown by 7 % under the pointer.
const TILE_PICTURE_SHOWN = 146;

const starClass = {
  on: "bg-black/55 text-amber-400 opacity-100",
  off: "bg-black/55 text-white opacity-0 group-hover:opacity-100 focus-visible:opacity-100",
} as const;

export function GameCard({
  t,
  i,
  onPlay,
  onFav,
}: {
  t: TileGame;
  i: number;
  onPlay: () => void;
  onFav: () => void;
}) {
  const name = tileName(t.name, t.universeId);
  return (
    <motion.div
      data-testid="game-tile"
      data-universe={t.universeId}
      initial={{ opacity: 0, y: 14 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: 0.4, delay: tileDelay(i), ease: EASE }}
      className="group relative w-[136px] shrink-0"
    >
      <div className="relative">
        <button
          type="button"
          title={`Play ${name}`}
          onClick={onPlay}
          className="tile-art relative block aspect-square w-full overflow-hidden rounded-[18px] border border-white/10 bg-white/[.03]"
        >
          <GameImage
            src={t.icon}
            name={t.name}
            className="h-full w-full transition-transform duration-700 ease-out group-hover:scale-[1.07]"
            shown={TILE_PICTURE_SHOWN}
          />
          <span className="pointer-events-none absolute inset-0 bg-linear-to-t from-black/70 via-black/10 to-transparent opacity-0 transition-opacity duration-300 group-hover:opacity-100" />
          <span className="play-btn pointer-events-none absolute bottom-2.5 left-2.5 grid h-9 w-9 scale-50 place-items-center rounded-full text-white opacity-0 transition-all duration-300 group-hover:scale-100 group-hover:opacity-100">
            <Play size={15} fill="currentColor" />
          </span>
        </button>
        <button
          type="button"
          aria-label={t.favourite ? "Remove favourite" : "Add favourite"}
          aria-pressed={t.favourite}
          onClick={onFav}
          className={cx(
            "absolute top-2 right-2 grid h-7 w-7 place-items-center rounded-full backdrop-blur-md transition-all hover:scale-110 active:scale-90",
            starClass[t.favourite ? "on" : "off"],
          )}
        >
          <Star size={14} fill={t.favourite ? "currentColor" : "none"} />
        </button>
      </div>
      <div className="mt-2.5 truncate text-sm font-medium" data-testid="tile-name">
        {name}
      </div>
      <div className="mt-0.5 flex items-center gap-1 truncate text-xs text-zinc-500" data-testid="tile-meta">
        {t.meta}
      </div>
    </motion.div>
  );
}
