import { CloudOff, Flame, FolderSearch, History, Star, ThumbsUp, TrendingUp, TriangleAlert, Users } from "lucide-react";
import { memo, useCallback, useMemo } from "react";
import { formatCount, formatDuration, formatRelativeTime } from "../shared/format";
import { clientNotFoundText, WINE_MISSING_TEXT } from "../shared/systemWords";
import type { Card, HomeGame, Status } from "../shared/types";
import { Skeleton } from "../shared/Skeleton";
import type { HomePageProps } from "./pageProps";
import { GameCard, type TileGame } from "./home/GameCard";
import { PlaceholderTile } from "./home/PlaceholderTile";
import { GameRow } from "./home/GameRow";
import { HeroCarousel } from "./home/HeroCarousel";
import { CAROUSEL_SLIDES, deriveHome } from "./home/homeModel";
import { PlaytimeCard } from "./home/PlaytimeCard";
import { ProfileCard } from "./home/ProfileCard";
import { RecentSessions } from "./home/RecentSessions";
import { useHomeData } from "./home/useHomeData";

const PLACEHOLDER_TILES = 7;

function homeMeta(game: HomeGame): string {
  if (game.sessions > 0) return `${formatDuration(game.playtime)} · ${formatRelativeTime(game.lastPlayed)}`;
  return game.creator !== "" ? game.creator : "Not played yet";
}

function chartMeta(card: Card) {
  return (
    <>
      {card.rating > 0 && (
        <>
          <ThumbsUp size={12} className="shrink-0" />
          <span className="mr-1.5">{card.rating}%</span>
        </>
      )}
      <Users size={12} className="shrink-0" />
      <span>{formatCount(card.players)}</span>
    </>
  );
}

// Tiles are drawn again only when what they show changed: a reload that leaves a game as it was
// (the page keeps such a game as the same object) passes over its tile.
const HomeTile = memo(function HomeTile({
  game,
  meta,
  position,
  onPlay,
  onFav,
}: {
  game: HomeGame;
  meta: string;
  position: number;
  onPlay: (placeId: number) => void;
  onFav: (universeId: number) => void;
}) {
  const tile: TileGame = { ...game, meta };
  return <GameCard t={tile} i={position} onPlay={() => onPlay(game.placeId)} onFav={() => onFav(game.universeId)} />;
});

const ChartTile = memo(function ChartTile({
  card,
  favourite,
  position,
  onPlay,
  onFav,
}: {
  card: Card;
  favourite: boolean;
  position: number;
  onPlay: (placeId: number) => void;
  onFav: (universeId: number) => void;
}) {
  return (
    <GameCard
      t={{ ...card, favourite, meta: chartMeta(card) }}
      i={position}
      onPlay={() => onPlay(card.placeId)}
      onFav={() => onFav(card.universeId)}
    />
  );
});

function keyOf(games: { universeId: number }[]): string {
  return games.map((game) => game.universeId).join(",");
}

function Placeholders({ waiting }: { waiting: boolean }) {
  return (
    <>
      {Array.from({ length: PLACEHOLDER_TILES }, (_, position) => (
        <PlaceholderTile key={position} waiting={waiting} />
      ))}
    </>
  );
}

/** What keeps the player from starting a game from here, where the status tells of it: no client
 * where Vask looked (named), or no Wine to run the one found. */
function ClientProblem({ status }: { status: Status | null }) {
  if (!status || (status.installed && !status.wineMissing)) return null;
  const Icon = status.installed ? TriangleAlert : FolderSearch;
  return (
    <p
      role="status"
      data-testid="client-problem"
      className="-mb-4 flex items-start gap-2.5 rounded-2xl border border-amber-300/15 bg-amber-300/[.05] px-4 py-3 text-[13px] text-amber-100/90"
    >
      <Icon size={15} className="mt-px shrink-0 text-amber-300" />
      <span className="min-w-0 break-words">{status.installed ? WINE_MISSING_TEXT : `Roblox ${clientNotFoundText(status)}`}</span>
    </p>
  );
}

export function HomePage({ onLaunch, running, profile, onToast, status }: HomePageProps) {
  const { home, rows, waiting, toggleFavourite } = useHomeData(onToast);
  const { favourites, played, favouriteIds } = useMemo(() => deriveHome(home), [home]);
  const play = useCallback((placeId: number) => onLaunch(String(placeId)), [onLaunch]);
  const playGame = useCallback((game: HomeGame) => play(game.placeId), [play]);
  const favGame = useCallback((game: HomeGame) => toggleFavourite(game.universeId), [toggleFavourite]);

  const tiles = (games: HomeGame[]) =>
    games.map((game, position) => (
      <HomeTile key={game.universeId} game={game} meta={homeMeta(game)} position={position} onPlay={play} onFav={toggleFavourite} />
    ));

  return (
    <div data-testid="home-page" className="grid grid-cols-[minmax(0,1fr)_292px] gap-6 pt-2">
      <div className="flex min-w-0 flex-col gap-8">
        <ClientProblem status={status} />
        {home?.fetchFailed && (
          <p role="status" data-testid="fetch-failed" className="-mb-5 flex items-center gap-2 text-[13px] text-zinc-500">
            <CloudOff size={14} className="shrink-0" />
            Game names and pictures couldn't be fetched from Roblox. Vask tries again every 30 seconds.
          </p>
        )}
        {home === null ? (
          <Skeleton testId="hero-placeholder" waiting={waiting} className="h-[304px] rounded-[28px]" />
        ) : (
          <HeroCarousel
            slides={played.slice(0, CAROUSEL_SLIDES)}
            charts={rows === null || rows.length > 0}
            running={running}
            onPlay={playGame}
            onFav={favGame}
          />
        )}

        {/* Nothing played: no row at all, the empty carousel above says so. */}
        {(home === null || played.length > 0) && (
          <GameRow
            icon={<History size={18} className="text-accent" />}
            title="Jump back in"
            count={home !== null ? played.length : undefined}
            contentKey={home === null ? "loading" : keyOf(played)}
          >
            {home === null ? <Placeholders waiting={waiting} /> : tiles(played)}
          </GameRow>
        )}

        {favourites.length > 0 && (
          <GameRow
            icon={<Star size={18} className="text-amber-400" fill="currentColor" />}
            title="Favourites"
            count={favourites.length}
            contentKey={keyOf(favourites)}
          >
            {tiles(favourites)}
          </GameRow>
        )}

        {rows === null ? (
          <GameRow icon={<Flame size={18} className="text-orange-400" />} title="Top Trending" contentKey="loading">
            <Placeholders waiting />
          </GameRow>
        ) : (
          rows.map((row) => (
            <GameRow
              key={row.id}
              icon={
                row.id === "top-trending" ? (
                  <Flame size={18} className="text-orange-400" />
                ) : (
                  <TrendingUp size={18} className="text-emerald-400" />
                )
              }
              title={row.title}
              contentKey={keyOf(row.games)}
            >
              {row.games.map((card, position) => (
                <ChartTile
                  key={`${card.universeId}-${position}`}
                  card={card}
                  favourite={favouriteIds.has(card.universeId)}
                  position={position}
                  onPlay={play}
                  onFav={toggleFavourite}
                />
              ))}
            </GameRow>
          ))
        )}
      </div>

      <div className="flex flex-col gap-4">
        {profile && <ProfileCard p={profile} running={running} />}
        <PlaytimeCard data={home} games={played.length} />
        <RecentSessions sessions={home ? home.sessions : null} games={home ? home.games : []} waiting={waiting} onPlay={play} />
      </div>
    </div>
  );
}
