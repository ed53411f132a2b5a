import { Skeleton } from "../../shared/Skeleton";

/** A stand-in for a tile while its row's data have not come; it shimmers while they are on the way. */
export function PlaceholderTile({ waiting }: { waiting: boolean }) {
  return (
    <div className="w-[136px] shrink-0" data-testid="placeholder-tile">
      <Skeleton waiting={waiting} className="aspect-square w-full rounded-[18px]" />
      <Skeleton waiting={waiting} className="mt-2.5 h-3.5 w-24 rounded-md" />
      <Skeleton waiting={waiting} className="mt-1.5 h-3 w-16 rounded-md" />
    </div>
  );
}
