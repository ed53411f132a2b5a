import { AnimatePresence, motion } from "motion/react";
import { useState } from "react";
import { GameImage } from "../../shared/GameImage";
import { cx } from "../../shared/cx";
import type { HomeGame } from "../../shared/types";
import { tileName } from "./homeModel";
import { SlideText } from "./SlideText";
import { useSlideTimer } from "./useSlideTimer";

// The slide's text covers its left 64 %, so a placeholder letter stands in the free part on the right.
const SLIDE_LETTER = "w-[36%] justify-self-end text-center";

function SlidePicture({ game, fade }: { game: HomeGame; fade: boolean }) {
  return (
    <motion.div
      initial={fade ? { opacity: 0 } : false}
      animate={{ opacity: 1 }}
      transition={{ duration: 0.8, ease: "easeOut" }}
      className="absolute inset-0"
    >
      <GameImage
        src={game.banner || game.icon}
        name={game.name}
        className="kenburns h-full w-full text-6xl"
        letterClassName={SLIDE_LETTER}
      />
    </motion.div>
  );
}

function EmptyCarousel({ charts }: { charts: boolean }) {
  return (
    <div data-testid="hero" className="panel grid h-[304px] place-items-center rounded-[28px] text-center">
      <div>
        <h2 className="text-2xl font-semibold">Nothing played yet</h2>
        <p className="mt-2 text-sm text-zinc-400">
          {charts
            ? "Search for a game above, or pick one from the charts below."
            : "Search for a game above, or paste a link or place ID."}
        </p>
      </div>
    </div>
  );
}

/**
 * The carousel of the most recently played games; it turns every 7 s unless the pointer rests on it.
 * `charts` says whether chart rows are shown or still coming, which the empty carousel points at.
 */
export function HeroCarousel({
  slides,
  charts,
  onPlay,
  onFav,
}: {
  slides: HomeGame[];
  charts: boolean;
  onPlay: (game: HomeGame) => void;
  onFav: (game: HomeGame) => void;
}) {
  const [index, setIndex] = useState(0);
  const [hovered, setHovered] = useState(false);
  // Keyboard focus inside the carousel holds it like the pointer does, so a slide does not change
  // under the button about to be pressed.
  const [focused, setFocused] = useState(false);
  const resting = hovered || focused;
  // Bumped by a click on a dot, so a click on the current dot starts the 7 seconds afresh too.
  const [restart, setRestart] = useState(0);
  const count = slides.length;

  useSlideTimer({ index, resting, count, restart }, setIndex);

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

  if (!shown) return <EmptyCarousel charts={charts} />;

  return (
    <div
      data-testid="hero"
      data-slide={shownIndex}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      onFocus={() => setFocused(true)}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget)) setFocused(false);
      }}
      className="relative h-[304px] overflow-hidden rounded-[28px] border border-white/10 shadow-[0_30px_80px_-30px_rgba(0,0,0,0.9)]"
    >
      {under && under.universeId !== shown.universeId && (
        <div className="absolute inset-0">
          <GameImage
            src={under.banner || under.icon}
            name={under.name}
            className="kenburns h-full w-full text-6xl"
            letterClassName={SLIDE_LETTER}
          />
        </div>
      )}
      <SlidePicture key={shown.universeId} game={shown} fade={under !== undefined} />
      <div className="pointer-events-none absolute inset-0 bg-[linear-gradient(to_right,#09090c_0%,rgba(9,9,12,0.86)_30%,rgba(9,9,12,0.25)_62%,transparent_100%)]" />
      <div className="pointer-events-none absolute inset-x-0 bottom-0 h-1/2 bg-linear-to-t from-black/60 to-transparent" />
      <div className="absolute inset-y-0 left-0 flex w-[64%] flex-col justify-center py-3 pl-10 @container">
        <AnimatePresence mode="wait">
          <motion.div
            key={shown.universeId}
            className="flex min-h-0 flex-col"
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
                  (resting ? (
                    <span data-testid="dot-bar" className="absolute inset-0 rounded-full bg-white" />
                  ) : (
                    <span key={`${index}-${restart}-${count}`} data-testid="dot-bar" className="dot-fill absolute inset-0 rounded-full bg-white" />
                  ))}
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
