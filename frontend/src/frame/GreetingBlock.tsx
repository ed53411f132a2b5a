import type { Profile } from "../shared/types";
import { greeting } from "../shared/format";
import { GameImage } from "../shared/GameImage";

export function GreetingBlock({ profile, hour }: { profile: Profile; hour: number }) {
  return (
    <div className="pointer-events-none flex items-center gap-3" data-testid="greeting">
      <div className="text-right">
        <div className="text-xs text-zinc-500">{greeting(hour)}</div>
        <div className="text-sm font-semibold">{profile.displayName}</div>
      </div>
      <GameImage src={profile.avatar} name={profile.displayName} className="h-9 w-9 shrink-0 rounded-full bg-white/5 text-[15px]" shown={36} />
    </div>
  );
}
