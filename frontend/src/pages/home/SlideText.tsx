import { motion } from "motion/react";
import { Clock, History, Play, Star } from "lucide-react";
import type { ReactNode } from "react";
import { cx } from "../../shared/cx";
import { formatDuration, formatRelativeTime } from "../../shared/format";
import type { HomeGame } from "../../shared/types";
import { descriptionLine, HOME_EASE, sessionsText, tileName } from "./homeModel";

const PLAY_SPRING = { type: "spring", stiffness: 500, damping: 26 } as const;

/** One part of a slide's text block; the parts come in one after another, 0.06 s apart. */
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

export function SlideText({ game, first, onPlay, onFav }: { game: HomeGame; first: boolean; onPlay: () => void; onFav: () => void }) {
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
