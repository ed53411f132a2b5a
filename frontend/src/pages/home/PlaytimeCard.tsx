import { Clock } from "lucide-react";
import { formatDuration } from "../../shared/format";
import type { Home } from "../../shared/types";
import { trackSpotlight } from "./trackSpotlight";
import { useCountUp } from "./useCountUp";

const shownDuration = (seconds: number) => formatDuration(Math.round(seconds));

export function PlaytimeCard({ data, games }: { data: Home | null; games: number }) {
  const playtime = useCountUp(data?.totalPlaytime ?? 0, shownDuration);
  const shownGames = useCountUp(games);
  const sessions = useCountUp(data?.totalSessions ?? 0);
  return (
    <div data-testid="playtime-card" onMouseMove={trackSpotlight} className="spot panel rounded-3xl p-5">
      <div className="flex items-center gap-2 text-[11px] font-semibold tracking-wider text-zinc-500 uppercase">
        <Clock size={13} />
        Playtime
      </div>
      <div data-testid="playtime-total" className="mt-2 text-3xl font-bold tracking-tight tabular-nums">
        {data ? shownDuration(playtime) : "–"}
      </div>
      <div className="mt-4 flex gap-4 border-t border-white/[.07] pt-3 text-xs text-zinc-400">
        <span data-testid="playtime-games">
          <span className="font-semibold text-zinc-200 tabular-nums">{Math.round(shownGames)}</span> games
        </span>
        <span data-testid="playtime-sessions">
          <span className="font-semibold text-zinc-200 tabular-nums">{Math.round(sessions)}</span> sessions
        </span>
      </div>
    </div>
  );
}
