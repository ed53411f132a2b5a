import { memo, useState } from "react";
import { cx } from "./cx";
import { pictureAddress } from "./pictureAddress";
import { releaseWhenGone } from "./releaseWhenGone";

/**
 * A game's picture filling its box; the placeholder letter stands in while there is no address or
 * once the picture has failed to load. Size and corners come from `className`; `letterClassName`
 * places the letter where the box's own text would not cover it.
 */
// Drawn again only when its own address, name or classes change, never because the block around it was.
export const GameImage = memo(function GameImage({
  src,
  name,
  className,
  letterClassName,
}: {
  src: string;
  name: string;
  className?: string;
  letterClassName?: string;
}) {
  // Kept per address, so a new address starts transparent and unfailed again.
  const [failedSrc, setFailedSrc] = useState<string>();
  const [loadedSrc, setLoadedSrc] = useState<string>();
  const failed = failedSrc === src;
  const loaded = loadedSrc === src;

  if (!src || failed) {
    return (
      <div
        className={cx(
          "grid place-items-center overflow-hidden bg-linear-to-br from-accent/40 to-accent/5 text-2xl font-semibold text-white/70",
          className,
        )}
      >
        <span className={letterClassName}>{Array.from(name)[0] ?? "?"}</span>
      </div>
    );
  }
  return (
    <div className={cx("overflow-hidden", className)}>
      <img
        ref={releaseWhenGone}
        src={pictureAddress(src)}
        alt=""
        draggable={false}
        onLoad={() => setLoadedSrc(src)}
        onError={() => setFailedSrc(src)}
        className={cx("h-full w-full object-cover transition-opacity duration-500", loaded ? "opacity-100" : "opacity-0")}
      />
    </div>
  );
});
