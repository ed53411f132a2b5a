import { motion, useReducedMotion } from "motion/react";
import { Clock, History, Play, Star } from "lucide-react";
import { memo, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { cx } from "../../shared/cx";
import { formatDuration, formatRelativeTime } from "../../shared/format";
import type { HomeGame } from "../../shared/types";
import { descriptionLine, sessionsText, tileName } from "./homeModel";
import { entranceMs, framed, partLook, playSteps, TEXT_EXIT, TEXT_EXIT_MS, withMoment } from "./steps";

const PLAY_SPRING = { type: "spring", stiffness: 500, damping: 26 } as const;

/** One part of a slide's text block; the block brings its parts in one after another. */
function Part({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <div data-part="" className={className}>
      {children}
    </div>
  );
}

type SlideTextProps = {
  game: HomeGame;
  first: boolean;
  /** How long ago the game was last played, as shown. */
  when: string;
  onPlay: (game: HomeGame) => void;
  onFav: (game: HomeGame) => void;
  from?: number;
};

/**
 * A slide's text block. Its parts come in when it is first shown, in frames that count from
 * `from` (a time of `performance.now()`; its showing by default); with reduced motion they stand
 * at once. It is drawn again only when what it shows changed, not at every reload of the page.
 */
export const SlideText = memo(function SlideText({ game, first, when, onPlay, onFav, from }: SlideTextProps) {
  const description = descriptionLine(game.description);
  const block = useRef<HTMLDivElement>(null);
  const reduced = useReducedMotion() ?? false;
  // Only the first showing brings the parts in; a reload that changes the game's figures does not.
  const [entrance] = useState(() => ({ from, reduced }));
  useLayoutEffect(() => {
    const parts = [...(block.current?.querySelectorAll<HTMLElement>("[data-part]") ?? [])];
    return playSteps(
      framed(entranceMs(parts.length)),
      (elapsed) =>
        parts.forEach((part, order) => {
          const look = partLook(order, elapsed);
          part.style.opacity = String(look.opacity);
          part.style.transform = look.y === 0 ? "" : `translateY(${look.y}px)`;
        }),
      entrance.reduced,
      entrance.from,
    );
  }, [entrance]);
  // Only the description may give way when the slide is short of room: the pill, the facts and,
  // above all, the buttons always show whole.
  return (
    <div ref={block} className="flex min-h-0 flex-col items-start gap-3">
      <Part className="shrink-0">
        <span className="inline-flex items-center gap-1.5 rounded-full border border-white/10 bg-black/55 px-3 py-1 text-xs font-medium">
          <History size={13} className="text-accent" />
          {first ? "Last played" : "Recently played"}
          <span className="text-zinc-400">· {when}</span>
        </span>
      </Part>
      <Part className="shrink-0">
        <h2 className="line-clamp-2 text-3xl leading-tight font-bold tracking-tight @[360px]:text-4xl" data-testid="slide-name">
          {tileName(game.name, game.universeId)}
        </h2>
      </Part>
      {description !== "" && (
        <Part className="min-h-0 overflow-hidden">
          <p className="line-clamp-2 max-w-[430px] text-sm text-zinc-300" data-testid="slide-description">
            {description}
          </p>
        </Part>
      )}
      <Part className="flex max-w-full shrink-0 items-center gap-2 text-[13px] whitespace-nowrap text-zinc-300">
        <Clock size={14} className="shrink-0 text-zinc-400" />
        <span className="shrink-0">{formatDuration(game.playtime)} played</span>
        <span className="text-zinc-500">•</span>
        <span className="shrink-0">{sessionsText(game.sessions)}</span>
        {game.creator !== "" && (
          <>
            <span className="text-zinc-500">•</span>
            <span className="min-w-0 truncate" data-testid="slide-creator">
              by {game.creator}
            </span>
          </>
        )}
      </Part>
      <Part className="flex shrink-0 items-center gap-2.5">
        <motion.button
          type="button"
          onClick={() => onPlay(game)}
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
          onClick={() => onFav(game)}
          whileTap={{ scale: 0.85 }}
          className={cx(
            "grid h-12 w-12 place-items-center rounded-2xl border border-white/15 bg-black/55 transition-colors hover:bg-white/10",
            game.favourite ? "text-amber-400" : "text-white",
          )}
        >
          <Star size={18} fill={game.favourite ? "currentColor" : "none"} />
        </motion.button>
      </Part>
    </div>
  );
});

type Block = { game: HomeGame; first: boolean; from?: number };

/**
 * The slide's text across changes of game: the old block fades out, then the new one comes in, in
 * frames counted from `since` (the change, on the clock of the picture's fade). While the old
 * block leaves, its buttons still act on its own game. A reload that brings the same game anew
 * only updates the block shown.
 */
export function ChangingSlideText({
  game,
  first,
  since,
  onPlay,
  onFav,
}: {
  game: HomeGame;
  first: boolean;
  since: number;
  onPlay: (game: HomeGame) => void;
  onFav: (game: HomeGame) => void;
}) {
  const reduced = useReducedMotion() ?? false;
  const [block, setBlock] = useState<Block>({ game, first });
  const leaving = block.game.universeId !== game.universeId;
  if (leaving && reduced) setBlock({ game, first });
  else if (!leaving && (block.game !== game || block.first !== first)) setBlock({ ...block, game, first });
  const wrapper = useRef<HTMLDivElement>(null);
  const next = useRef<Block>({ game, first });
  useLayoutEffect(() => {
    next.current = { game, first, from: since + TEXT_EXIT_MS };
  });
  useLayoutEffect(() => {
    const element = wrapper.current;
    if (!leaving || !element) return;
    const stop = playSteps(
      TEXT_EXIT,
      (opacity) => {
        element.style.opacity = String(opacity);
        if (opacity === 0) withMoment(() => setBlock(next.current));
      },
      false,
      since,
    );
    // Called back before it has gone (its dot pressed again), the block stands whole again.
    return () => {
      stop();
      element.style.opacity = "";
    };
  }, [leaving, since]);
  return (
    <div ref={wrapper} key={block.game.universeId} className="flex min-h-0 flex-col">
      <SlideText
        game={block.game}
        first={block.first}
        when={formatRelativeTime(block.game.lastPlayed)}
        from={block.from}
        onPlay={onPlay}
        onFav={onFav}
      />
    </div>
  );
}
