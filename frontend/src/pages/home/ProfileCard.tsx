import { ArrowUpRight, BadgeCheck } from "lucide-react";
import { GameImage } from "../../shared/GameImage";
import { GAME_WEB_DOMAIN } from "../../shared/buildConfig";
import { cx } from "../../shared/cx";
import { formatCount } from "../../shared/format";
import { openLink } from "../../shared/shell";
import type { Profile } from "../../shared/types";
import { trackSpotlight } from "./trackSpotlight";

/** The player's profile page on the game platform's main web site. */
export function profileAddress(userId: number): string {
  return `https://www.${GAME_WEB_DOMAIN}/users/${userId}/profile`;
}

const presenceClass = {
  on: "bg-emerald-400",
  off: "bg-zinc-500",
} as const;

function Figure({ value, label }: { value: number; label: string }) {
  return (
    <div className="flex-1 text-center">
      <div className="text-[16px] font-semibold">{formatCount(value)}</div>
      <div className="text-[11px] text-zinc-500">{label}</div>
    </div>
  );
}

export function ProfileCard({ p, running }: { p: Profile; running: boolean }) {
  return (
    <div data-testid="profile-card" onMouseMove={trackSpotlight} className="spot panel overflow-hidden rounded-3xl p-5">
      <div className="pointer-events-none absolute inset-x-0 top-0 h-24 bg-linear-to-b from-accent/20 to-transparent" />
      <div className="relative flex items-center gap-4">
        <div className="relative shrink-0">
          <div className="rounded-full bg-linear-to-br from-accent to-accent/20 p-0.5">
            <GameImage src={p.avatar} name={p.displayName} className="h-[72px] w-[72px] rounded-full bg-base" shown={72} />
          </div>
          <span
            title={running ? "In Roblox right now" : "Not playing"}
            className={cx("absolute right-0 bottom-0 h-4 w-4 rounded-full border-[3px] border-[#111116]", presenceClass[running ? "on" : "off"])}
          />
        </div>
        <div className="min-w-0">
          <div className="flex items-center gap-1.5">
            <span className="truncate text-[16px] font-bold">{p.displayName}</span>
            {p.verified && <BadgeCheck size={16} className="shrink-0 text-sky-400" aria-label="Verified" />}
          </div>
          <div className="truncate text-xs text-zinc-400">@{p.name}</div>
          <div className={cx("mt-1 text-xs font-medium", running ? "text-emerald-400" : "text-zinc-500")}>
            {running ? "Playing now" : "Offline"}
          </div>
        </div>
      </div>
      <div className="relative mt-5 flex divide-x divide-white/[.07]">
        <Figure value={p.friends} label="Friends" />
        <Figure value={p.followers} label="Followers" />
        <Figure value={p.following} label="Following" />
      </div>
      <button
        type="button"
        onClick={() => {
          // Only a numeric user ID goes into the address.
          if (Number.isInteger(p.userId) && p.userId >= 0) void openLink(profileAddress(p.userId)).catch(() => {});
        }}
        className="group/view relative mt-5 flex h-10 w-full items-center justify-center gap-1.5 rounded-xl border border-white/10 bg-white/[.05] text-[13px] font-semibold transition-colors hover:bg-white/10"
      >
        View profile
        <ArrowUpRight size={15} className="transition-transform group-hover/view:translate-x-0.5 group-hover/view:-translate-y-0.5" />
      </button>
    </div>
  );
}
