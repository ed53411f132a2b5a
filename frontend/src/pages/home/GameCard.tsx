import { Play, Star } from "lucide-react";
import { useState, type ReactNode } from "react";
import { GameImage } from "../../shared/GameImage";
import { cx } from "../../shared/cx";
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
  // The entrance is the style sheet's ("tile-in"), timed by the place the tile came in at.
  const [delay] = useState(() => `${tileDelay(i)}s`);
  // The icons that show only under the pointer (the play button's, and the star's of a game that is
  // no favourite) are drawn once the pointer or the keyboard first comes to the tile: an inline
  // icon weighs about as much in the page as the rest of the tile, and most tiles of a long row
  // are never pointed at.
  const [reached, setReached] = useState(false);
  const reach = () => setReached(true);
  return (
    <div
      data-testid="game-tile"
      data-universe={t.universeId}
      onPointerEnter={reach}
      onFocus={reach}
      style={{ animationDelay: delay }}
      className="tile-in group relative w-[136px] shrink-0"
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
            {reached && <Play size={15} fill="currentColor" />}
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
          {(reached || t.favourite) && <Star size={14} fill={t.favourite ? "currentColor" : "none"} />}
        </button>
      </div>
      <div className="mt-2.5 truncate text-sm font-medium" data-testid="tile-name">
        {name}
      </div>
      <div className="mt-0.5 flex items-center gap-1 truncate text-xs text-zinc-500" data-testid="tile-meta">
        {t.meta}
      </div>
    </div>
  );
}
