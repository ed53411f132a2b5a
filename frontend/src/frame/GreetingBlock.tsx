import type { Profile } from "../shared/types";
import { greeting } from "../shared/format";
import { pictureAddress } from "../shared/pictureAddress";
import { releaseWhenGone } from "../shared/releaseWhenGone";

export function GreetingBlock({ profile, hour }: { profile: Profile; hour: number }) {
  return (
    <div className="pointer-events-none flex items-center gap-3" data-testid="greeting">
      <div className="text-right">
        <div className="text-xs text-zinc-500">{greeting(hour)}</div>
        <div className="text-sm font-semibold">{profile.displayName}</div>
      </div>
      {profile.avatar ? (
        <img ref={releaseWhenGone} src={pictureAddress(profile.avatar, 36)} alt="" draggable={false} className="h-9 w-9 rounded-full bg-white/5 object-cover" />
      ) : (
        <div className="h-9 w-9 rounded-full bg-white/5" />
      )}
    </div>
  );
}
