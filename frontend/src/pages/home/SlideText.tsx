import { motion } from "motion/react";
import { Clock, History, Play, Star } from "lucide-react";
import { memo, type ReactNode } from "react";
import { cx } from "../../shared/cx";
import { formatDuration } from "../../shared/format";
import type { HomeGame } from "../../shared/types";
import { EASE } from "../../shared/motion";
import { descriptionLine, sessionsText, tileName } from "./homeModel";

const PLAY_SPRING = { type: "spring", stiffness: 500, damping: 26 } as const;

/** One part of a slide's text block; the parts come in one after another, 0.06 s apart. */
function Part({ order, children, className }: { order: number; children: ReactNode; className?: string }) {
  return (
    <motion.div
      initial={{ opacity: 0, y: 14 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: 0.45, delay: order * 0.06, ease: EASE }}
      className={className}
    >
      {children}
    </motion.div>
  );
}

/**
 * The text block of the slide shown; `when` is how long ago the game was last played, as shown. It is
 * drawn again only when what it shows changed, not at every reload of the page.
 */
export const SlideText = memo(function SlideText({
  game,
  first,
  when,
  onPlay,
  onFav,
}: {
  game: HomeGame;
  first: boolean;
  when: string;
  onPlay: (game: HomeGame) => void;
  onFav: (game: HomeGame) => void;
}) {
  const description = descriptionLine(game.description);
  let order = 0;
  // Only the description may give way when the slide is short of room: the pill, the facts and,
  // above all, the buttons always show whole.
  return (
    <div className="flex min-h-0 flex-col items-start gap-3">
      <Part order={order++} className="shrink-0">
        <span className="inline-flex items-center gap-1.5 rounded-full border border-white/10 bg-black/55 px-3 py-1 text-xs font-medium">
          <History size={13} className="text-accent" />
          {first ? "Last played" : "Recently played"}
          <span className="text-zinc-400">· {when}</span>
        </span>
      </Part>
      <Part order={order++} className="shrink-0">
        <h2 className="line-clamp-2 text-3xl leading-tight font-bold tracking-tight @[360px]:text-4xl" data-testid="slide-name">
          {tileName(game.name, game.universeId)}
        </h2>
      </Part>
      {description !== "" && (
        <Part order={order++} className="min-h-0 overflow-hidden">
          <p className="line-clamp-2 max-w-[430px] text-sm text-zinc-300" data-testid="slide-description">
            {description}
          </p>
        </Part>
      )}
      <Part order={order++} className="flex max-w-full shrink-0 items-center gap-2 text-[13px] whitespace-nowrap text-zinc-300">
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
      <Part order={order++} className="flex shrink-0 items-center gap-2.5">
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
