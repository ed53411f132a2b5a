import { motion } from "motion/react";
import { Play } from "lucide-react";
import { memo } from "react";
import { GameImage } from "../../shared/GameImage";
import { formatDuration, formatRelativeTime } from "../../shared/format";
import { EASE } from "../../shared/motion";
import { Skeleton } from "../../shared/Skeleton";
import type { HomeGame, HomeSession } from "../../shared/types";
import { sessionGameName, tileName } from "./homeModel";

// A row is drawn again only when what it shows changed, not at every reload of the page.
const SessionRow = memo(function SessionRow({
  session,
  name,
  when,
  position,
  onPlay,
}: {
  session: HomeSession;
  name: string;
  /** How long ago the session began, as shown. */
  when: string;
  position: number;
  onPlay: (placeId: number) => void;
}) {
  return (
    <motion.button
      type="button"
      data-testid="session-row"
      onClick={() => onPlay(session.placeId)}
      initial={{ opacity: 0, x: 10 }}
      animate={{ opacity: 1, x: 0 }}
      transition={{ duration: 0.35, delay: 0.15 + position * 0.05, ease: EASE }}
      className="group flex items-center gap-3 rounded-xl p-1.5 text-left transition-colors hover:bg-white/[.05]"
    >
      <GameImage src={session.icon} name={name} className="h-10 w-10 shrink-0 rounded-[11px] text-[16px]" shown={40} />
      <div className="min-w-0 flex-1">
        <div data-testid="session-name" className="truncate text-[13px] font-medium">
          {tileName(name, session.universeId)}
        </div>
        <div className="truncate text-[11px] text-zinc-500">
          {formatDuration(session.duration)} · {when}
        </div>
      </div>
      <span className="grid h-7 w-7 shrink-0 translate-x-2 place-items-center rounded-full bg-accent text-white opacity-0 transition-all duration-200 group-hover:translate-x-0 group-hover:opacity-100">
        <Play size={12} fill="currentColor" />
      </span>
    </motion.button>
  );
});

export function RecentSessions({
  sessions,
  games,
  waiting,
  onPlay,
}: {
  sessions: HomeSession[] | null;
  /** The home games, whose names stand in for sessions that have none. */
  games: HomeGame[];
  waiting: boolean;
  onPlay: (placeId: number) => void;
}) {
  return (
    <div data-testid="recent-sessions" className="panel rounded-3xl p-4">
      <div className="mb-3 flex items-baseline justify-between px-1">
        <h3 className="text-sm font-semibold">Recent sessions</h3>
        <span className="text-[11px] text-zinc-600">from logs</span>
      </div>
      {sessions === null ? (
        <Skeleton waiting={waiting} className="h-[176px] rounded-2xl" />
      ) : sessions.length === 0 ? (
        <p className="px-1 pb-1 text-sm text-zinc-500">Nothing yet. Sessions are read from Roblox's log files.</p>
      ) : (
        <div className="flex flex-col gap-1">
          {sessions.map((session, position) => (
            <SessionRow
              key={`${session.start}-${session.placeId}-${position}`}
              session={session}
              name={sessionGameName(session, games)}
              when={formatRelativeTime(session.start)}
              position={position}
              onPlay={onPlay}
            />
          ))}
        </div>
      )}
    </div>
  );
}
