/** A shimmering stand-in for a tile while its row's data have not come. */
export function PlaceholderTile() {
  return (
    <div className="w-[136px] shrink-0" data-testid="placeholder-tile">
      <div className="skeleton aspect-square w-full rounded-[18px]" />
      <div className="skeleton mt-2.5 h-3.5 w-24 rounded-md" />
      <div className="skeleton mt-1.5 h-3 w-16 rounded-md" />
    </div>
  );
}
