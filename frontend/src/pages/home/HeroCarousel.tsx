import { AnimatePresence, motion } from "motion/react";
import { Clock, History, Play, Star } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { GameImage } from "../../shared/GameImage";
import { cx } from "../../shared/cx";
import { formatDuration, formatRelativeTime } from "../../shared/format";
import type { HomeGame } from "../../shared/types";
import { descriptionLine, HOME_EASE, nextSlide, sessionsText, tileName } from "./homeModel";

export const SLIDE_MS = 7000;
const PLAY_SPRING = { type: "spring", stiffness: 500, damping: 26 } as const;

function SlidePicture({ game, fade }: { game: HomeGame; fade: boolean }) {
  return (
    <motion.div
      initial={fade ? { opacity: 0 } : false}
      animate={{ opacity: 1 }}
      transition={{ duration: 0.8, ease: "easeOut" }}
      className="absolute inset-0"
    >
      <GameImage src={game.banner || game.icon} name={game.name} className="kenburns h-full w-full text-6xl" />
    </motion.div>
  );
}

function Part({ order, children, className }: { order: number; children: ReactNode; className?: string }) {
  return (
    <motion.div
      initial={{ opacity: 0, y: 14 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: 0.45, delay: order * 0.06, ease: HOME_EASE }}
      className={className}
    >
      {children}
    </motion.div>
  );
}

function SlideText({ game, first, onPlay, onFav }: { game: HomeGame; first: boolean; onPlay: () => void; onFav: () => void }) {
  const description = descriptionLine(game.description);
  let order = 0;
  return (
    <div className="flex flex-col items-start gap-3.5">
      <Part order={order++}>
        <span className="inline-flex items-center gap-1.5 rounded-full border border-white/10 bg-black/35 px-3 py-1 text-xs font-medium backdrop-blur-md">
          <History size={13} className="text-accent" />
          {first ? "Last played" : "Recently played"}
          <span className="text-zinc-400">· {formatRelativeTime(game.lastPlayed)}</span>
        </span>
      </Part>
      <Part order={order++}>
        <h2 className="line-clamp-2 text-4xl leading-tight font-bold tracking-tight" data-testid="slide-name">
          {tileName(game.name, game.universeId)}
        </h2>
      </Part>
      {description !== "" && (
        <Part order={order++}>
          <p className="line-clamp-2 max-w-[430px] text-sm text-zinc-300" data-testid="slide-description">
            {description}
          </p>
        </Part>
      )}
      <Part order={order++} className="flex flex-wrap items-center gap-2 text-[13px] text-zinc-300">
        <Clock size={14} className="text-zinc-400" />
        <span>{formatDuration(game.playtime)} played</span>
        <span className="text-zinc-500">•</span>
        <span>{sessionsText(game.sessions)}</span>
        {game.creator !== "" && (
          <>
            <span className="text-zinc-500">•</span>
            <span>by {game.creator}</span>
          </>
        )}
      </Part>
      <Part order={order++} className="mt-1 flex items-center gap-2.5">
        <motion.button
          type="button"
          onClick={onPlay}
          whileHover={{ scale: 1.04 }}
          whileTap={{ scale: 0.96 }}
          transition={PLAY_SPRING}
          className="flex h-12 items-center gap-2.5 rounded-2xl bg-white px-6 text-sm font-semibold text-black shadow-xl"
        >
          <Play size={17} fill="currentColor" />
          Play Now
        </motion.button>
        <motion.button
          type="button"
          aria-label={game.favourite ? "Remove favourite" : "Add favourite"}
          aria-pressed={game.favourite}
          onClick={onFav}
          whileTap={{ scale: 0.85 }}
          className={cx(
            "grid h-12 w-12 place-items-center rounded-2xl border border-white/15 bg-black/35 backdrop-blur-md transition-colors hover:bg-white/10",
            game.favourite ? "text-amber-400" : "text-white",
          )}
        >
          <Star size={18} fill={game.favourite ? "currentColor" : "none"} />
        </motion.button>
      </Part>
    </div>
  );
}

function EmptyCarousel() {
  return (
    <div data-testid="hero" className="panel grid h-[304px] place-items-center rounded-[28px] text-center">
      <div>
        <h2 className="text-2xl font-semibold">Nothing played yet</h2>
        <p className="mt-2 text-sm text-zinc-400">Search for a game above, or pick one from the charts below.</p>
      </div>
    </div>
  );
}

/** The carousel of the most recently played games; it turns every 7 s unless the pointer rests on it. */
export function HeroCarousel({
  slides,
  onPlay,
  onFav,
}: {
  slides: HomeGame[];
  onPlay: (game: HomeGame) => void;
  onFav: (game: HomeGame) => void;
}) {
  const [index, setIndex] = useState(0);
  const [hovered, setHovered] = useState(false);
  // Bumped by a click on a dot, so a click on the current dot starts the 7 seconds afresh too.
  const [restart, setRestart] = useState(0);
  const count = slides.length;

  useEffect(() => {
    if (count < 2 || hovered) return;
    const timer = window.setTimeout(() => setIndex((current) => nextSlide(current, count)), SLIDE_MS);
    return () => window.clearTimeout(timer);
  }, [index, hovered, count, restart]);

  const shownIndex = Math.min(index, count - 1);
  const shown = count > 0 ? slides[shownIndex] : undefined;
  // The picture shown before the current one stays beneath it while the new one fades in; the
  // first slide shown has none and comes without a fade.
  const [pictures, setPictures] = useState<{ id?: number; under?: HomeGame; last?: HomeGame }>({});
  if (shown && shown.universeId !== pictures.id) {
    setPictures({ id: shown.universeId, under: pictures.last, last: shown });
  } else if (shown && shown !== pictures.last) {
    setPictures({ ...pictures, last: shown });
  }
  const under = pictures.under;

  if (!shown) return <EmptyCarousel />;

  return (
    <div
      data-testid="hero"
      data-slide={shownIndex}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      className="relative h-[304px] overflow-hidden rounded-[28px] border border-white/10 shadow-[0_30px_80px_-30px_rgba(0,0,0,0.9)]"
    >
      {under && under.universeId !== shown.universeId && (
        <div className="absolute inset-0">
          <GameImage src={under.banner || under.icon} name={under.name} className="kenburns h-full w-full text-6xl" />
        </div>
      )}
      <SlidePicture key={shown.universeId} game={shown} fade={under !== undefined} />
      <div className="pointer-events-none absolute inset-0 bg-[linear-gradient(to_right,#09090c_0%,rgba(9,9,12,0.86)_30%,rgba(9,9,12,0.25)_62%,transparent_100%)]" />
      <div className="pointer-events-none absolute inset-x-0 bottom-0 h-1/2 bg-linear-to-t from-black/60 to-transparent" />
      <div className="absolute inset-y-0 left-0 flex w-[64%] items-center pl-10">
        <AnimatePresence mode="wait">
          <motion.div
            key={shown.universeId}
            initial={{ opacity: 1 }}
            animate={{ opacity: 1 }}
            exit={{ opacity: 0, transition: { duration: 0.15 } }}
          >
            <SlideText game={shown} first={shownIndex === 0} onPlay={() => onPlay(shown)} onFav={() => onFav(shown)} />
          </motion.div>
        </AnimatePresence>
      </div>
      {count > 1 && (
        <div className="absolute right-7 bottom-6 flex items-center gap-1.5">
          {slides.map((game, position) => {
            const current = position === shownIndex;
            return (
              <button
                key={game.universeId}
                type="button"
                aria-label={`Show ${tileName(game.name, game.universeId)}`}
                aria-current={current ? "true" : undefined}
                onClick={() => {
                  setIndex(position);
                  setRestart((value) => value + 1);
                }}
                className={cx(
                  "relative h-1.5 overflow-hidden rounded-full bg-white/30 transition-all duration-300 hover:bg-white/50",
                  current ? "w-9" : "w-1.5",
                )}
              >
                {current &&
                  (hovered ? (
                    <span data-testid="dot-bar" className="absolute inset-0 rounded-full bg-white" />
                  ) : (
                    <span key={`${index}-${restart}`} data-testid="dot-bar" className="dot-fill absolute inset-0 rounded-full bg-white" />
                  ))}
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
