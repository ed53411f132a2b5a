import { memo, useCallback, useLayoutEffect, useRef, useState } from "react";
import { cx } from "./cx";
import { pictureAddress } from "./pictureAddress";
import { releaseWhenGone } from "./releaseWhenGone";

/**
 * A game's picture filling its box; the placeholder letter stands in while there is no address or
 * once the picture has failed to load. Size and corners come from `className`; `letterClassName`
 * places the letter where the box's own text would not cover it; `shown`, the most CSS pixels the box
 * is ever wide or tall (grown under the pointer too), lets the picture be fetched no larger.
 */
// Drawn again only when its own address, name or classes change, never because the block around it was.
export const GameImage = memo(function GameImage({
  src,
  name,
  className,
  letterClassName,
  shown,
  fadeIn,
}: {
  src: string;
  name: string;
  className?: string;
  letterClassName?: string;
  shown?: number;
  /**
   * Plays the picture's fade-in on its element once it has loaded, in place of the 0.5 s
   * transition (which WebKit repaints at every display frame); returns the call that stops it.
   */
  fadeIn?: (image: HTMLImageElement) => () => void;
}) {
  // Kept per address, so a new address starts transparent and unfailed again.
  const [failedSrc, setFailedSrc] = useState<string>();
  const [loadedSrc, setLoadedSrc] = useState<string>();
  const failed = failedSrc === src;
  const loaded = loadedSrc === src;
  const image = useRef<HTMLImageElement | null>(null);
  const imageRef = useCallback((element: HTMLImageElement) => {
    image.current = element;
    const release = releaseWhenGone(element);
    return () => {
      image.current = null;
      release();
    };
  }, []);
  // Started before the browser paints, so the loaded picture never shows before its first step; a
  // new address leaves it to its class again, transparent until that one has loaded.
  useLayoutEffect(() => {
    const element = image.current;
    if (!fadeIn || !loaded || !element) return;
    const stop = fadeIn(element);
    return () => {
      stop();
      element.style.removeProperty("opacity");
    };
  }, [fadeIn, loaded]);

  if (!src || failed) {
    // The fill blends in sRGB: from one colour to a fainter one of itself it looks the same as in
    // Tailwind's Oklab, which would convert every pixel there and back each time it is painted (at
    // every zoom step of a slide that shows the letter).
    return (
      <div
        className={cx(
          "grid place-items-center overflow-hidden bg-linear-to-br/srgb from-accent/40 to-accent/5 text-2xl font-semibold text-white/70",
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
        ref={imageRef}
        src={pictureAddress(src, shown)}
        alt=""
        draggable={false}
        onLoad={() => setLoadedSrc(src)}
        onError={() => setFailedSrc(src)}
        className={
          fadeIn
            ? cx("h-full w-full object-cover", !loaded && "opacity-0")
            : cx("h-full w-full object-cover transition-opacity duration-500", loaded ? "opacity-100" : "opacity-0")
        }
      />
    </div>
  );
});
