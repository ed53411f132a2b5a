import { useReducedMotion } from "motion/react";
import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { GameImage } from "../../shared/GameImage";
import { cx } from "../../shared/cx";
import type { HomeGame } from "../../shared/types";
import { tileName } from "./homeModel";
import { ChangingSlideText } from "./SlideText";
import { BAR, FADE, PICTURE_FADE, playSteps, TEXT_FRAME_MS, withMoment, ZOOM, type Step } from "./steps";
import { useSlideTimer } from "./useSlideTimer";

// The slide's text covers its left 64 %, so a placeholder letter stands in the free part on the right.
const SLIDE_LETTER = "w-[36%] justify-self-end text-center";

// The slide's rounded corners are cut by the layers that reach them (the pictures and the shades),
// each within the 1 px border, rather than by a rounded clip on the whole slide: painted without
// the GPU, a rounded clip makes every draw beneath it, text and dots included, go through a mask,
// at each of the picture's zoom steps. The layers that take the pointer are rounded as well, so
// the slide's cut-off corners still do not.
const INNER_CORNERS = "rounded-[27px]";

// The slide's size never follows what it holds (304 px high, as wide as its column), so nothing
// that changes within it needs the page around it laid out again. Painted without the GPU, WebKit
// lays an element out anew when its transform changes: without saying so, every step of the
// picture's zoom and of the text's rise, and every change of slide, laid out the whole of Home, tile
// rows and all, some 20 ms each. Paint is left uncontained: the shadow bands lie outside the box.
const CONTAINED = "[contain:size_layout_style]";

// Everything of the slide but its shadow bands lies in a box that also contains its paint, within
// the slide's border. Without it, a change of what the slide holds (its text, at each change of
// slide) changed how far the slide's drawing reaches, and WebKit repainted the page from the slide
// down to the bottom of the window, tile rows and all, once a change. The box is a rectangle, so
// cutting at it costs nothing; the layers that reach the corners round themselves. What it cuts
// off is the Play button's shadow where it reached a few pixels past the slide's bottom edge, over
// the slide's own shadow. The box itself takes no pointer, so the cut-off corners still do not.
const CONTENT = "pointer-events-none absolute inset-0 [contain:strict]";

// The slide's shadow, `0 30px 80px -30px` black at 90 %, shows only outside the slide: within 20 px
// above it, 50 px beside it and 80 px below. It is painted in four bands there, each clipping a copy
// of the slide's shadow to its own strip, so that a repaint of the slide (every step of the zoom)
// reaches none of them: a shadow on the slide itself is blurred afresh at each one. The copies in
// the side bands only need to be wider than the blur reaches. The cut-offs of the rounded corners
// are the one place within the slide's box where the shadow showed, darkening the page there by at
// most 3 %; they now show the page as it is. Lengths count from the slide's padding box, within
// its 1 px border.
const SHADOW_BANDS = [
  ["-top-[21px] -right-[51px] -left-[51px] h-5", "top-5 right-[50px] left-[50px]"],
  ["top-[calc(100%+1px)] -right-[51px] -left-[51px] h-20", "-top-[304px] right-[50px] left-[50px]"],
  ["-top-px -left-[51px] h-[304px] w-[50px]", "top-0 left-[50px] w-[400px]"],
  ["-top-px -right-[51px] h-[304px] w-[50px]", "top-0 right-[50px] w-[400px]"],
] as const;

function SlideShadow() {
  return SHADOW_BANDS.map(([band, slide]) => (
    <div key={band} aria-hidden data-testid="slide-shadow" className={cx("pointer-events-none absolute overflow-hidden", band)}>
      <div className={cx("absolute h-[304px] rounded-[28px] shadow-[0_30px_80px_-30px_rgba(0,0,0,0.9)]", slide)} />
    </div>
  ));
}

/**
 * Plays `steps` on one style property of the element from when `play` turns true (counted from
 * `start` when given); with reduced motion it ends at once. Stopping leaves the element as the last
 * step left it. The first step is set before the browser paints, so the element never shows
 * without it.
 */
function useSteppedStyle(
  ref: RefObject<HTMLElement | null>,
  steps: readonly Step<string>[],
  property: "transform" | "opacity",
  play: boolean,
  start?: number,
  onEnd?: () => void,
) {
  const reduced = useReducedMotion() ?? false;
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element || !play) return;
    return playSteps(steps, endingWith(steps, (value) => element.style.setProperty(property, value), onEnd), reduced, start);
  }, [ref, steps, property, play, reduced, start, onEnd]);
}

/** `apply`, which also calls `onEnd` when it is given the last of `steps`. */
function endingWith<T>(steps: readonly Step<T>[], apply: (value: T) => void, onEnd?: () => void) {
  const last = steps[steps.length - 1];
  return (value: T) => {
    apply(value);
    if (value === last.value) onEnd?.();
  };
}

/**
 * One of the slide's two picture layers, showing `picture`: it fades in over the one beneath unless
 * it is the first shown, and zooms slowly while it is the one shown (`shown`, which also puts it on
 * top); once another comes over it, it stays as it was. A new showing restarts both. `onCovering`
 * hears, with the showing's turn, when its picture has come in whole over the one beneath; from
 * then on that one (`covered`) lets go of its picture, which no pixel of the slide shows any more.
 */
function SlidePicture({
  picture,
  shown,
  covered,
  onCovering,
}: {
  picture: Shown;
  shown: boolean;
  covered: boolean;
  onCovering: (turn: number) => void;
}) {
  const { game, since: start, turn, fade } = picture;
  const layer = useRef<HTMLDivElement>(null);
  const zoom = useRef<HTMLDivElement>(null);
  // Whether this showing's layer and its picture have each reached their last step.
  const whole = useRef({ turn, layer: !fade, image: false });
  if (whole.current.turn !== turn) whole.current = { turn, layer: !fade, image: false };
  const reached = useCallback(
    (part: "layer" | "image") => {
      const parts = whole.current;
      if (parts.turn !== turn) return;
      parts[part] = true;
      // The first picture shown has none beneath it.
      if (parts.layer && parts.image && fade) onCovering(turn);
    },
    [turn, fade, onCovering],
  );
  const layerEnded = useCallback(() => reached("layer"), [reached]);
  // Its fade and zoom count from when it came, the clock of the text's change.
  useSteppedStyle(layer, FADE, "opacity", fade, start, layerEnded);
  useSteppedStyle(zoom, ZOOM, "transform", shown, start);
  // A picture at hand when its slide comes fades in on the steps of its layer's fade; one that
  // loads later counts its steps from the next frame of the slide's text, so that they fall on
  // moments the slide is repainted anyway while its text changes.
  const reduced = useReducedMotion() ?? false;
  const fadeIn = useCallback(
    (image: HTMLImageElement) => {
      const now = performance.now();
      const frames = Math.ceil((now - start) / TEXT_FRAME_MS);
      const from = now - start < TEXT_FRAME_MS ? start : start + frames * TEXT_FRAME_MS;
      const apply = (value: string) => image.style.setProperty("opacity", value);
      return playSteps(PICTURE_FADE, endingWith(PICTURE_FADE, apply, () => reached("image")), reduced, from);
    },
    [start, reduced, reached],
  );
  return (
    <div ref={layer} className={cx("absolute inset-0 overflow-hidden", INNER_CORNERS, shown && "z-[1]")}>
      <div ref={zoom} data-testid="slide-zoom" data-shown={shown || undefined} className="h-full w-full">
        {!covered && (
          <GameImage
            src={game.banner || game.icon}
            name={game.name}
            className="h-full w-full text-6xl"
            letterClassName={SLIDE_LETTER}
            fadeIn={fadeIn}
          />
        )}
      </div>
    </div>
  );
}

/**
 * The bar in the current dot, filling in step with the automatic change. A bar that starts with its
 * slide counts from the slide's coming (`since`), so its steps fall with the zoom's.
 */
function DotBar({ since }: { since: number }) {
  const bar = useRef<HTMLSpanElement>(null);
  const [start] = useState(() => {
    const now = performance.now();
    return now - since < TEXT_FRAME_MS ? since : now;
  });
  useSteppedStyle(bar, BAR, "transform", true, start);
  return <span ref={bar} data-testid="dot-bar" className="absolute inset-0 origin-left rounded-full bg-white" />;
}

// `since`: when the game came to be shown, a time of `performance.now()`; `fade`: whether its
// picture fades in over another.
type Shown = { game: HomeGame; turn: number; since: number; fade: boolean };

function EmptyCarousel({ charts }: { charts: boolean }) {
  return (
    <div data-testid="hero" className="panel grid h-[304px] place-items-center rounded-[28px] text-center">
      <div>
        <h2 className="text-2xl font-semibold">Nothing played yet</h2>
        <p className="mt-2 text-sm text-zinc-400">
          {charts
            ? "Search for a game above, or pick one from the charts below."
            : "Search for a game above, or paste a link or place ID."}
        </p>
      </div>
    </div>
  );
}

/**
 * The carousel of the most recently played games; it turns every 7 s unless the pointer rests on it
 * or the game client runs (`running`: the player is in a game, and the window beside it stays
 * still). `charts` says whether chart rows are shown or still coming, which the empty carousel
 * points at.
 */
export function HeroCarousel({
  slides,
  charts,
  running,
  onPlay,
  onFav,
}: {
  slides: HomeGame[];
  charts: boolean;
  running: boolean;
  onPlay: (game: HomeGame) => void;
  onFav: (game: HomeGame) => void;
}) {
  const [index, setIndex] = useState(0);
  const [hovered, setHovered] = useState(false);
  // Keyboard focus inside the carousel holds it like the pointer does, so a slide does not change
  // under the button about to be pressed.
  const [focused, setFocused] = useState(false);
  const resting = hovered || focused || running;
  // Bumped by a click on a dot, so a click on the current dot starts the 7 seconds afresh too.
  const [restart, setRestart] = useState(0);
  const count = slides.length;

  const visible = useSlideTimer({ index, resting, count, restart }, setIndex);

  const shownIndex = Math.min(index, count - 1);
  const shown = count > 0 ? slides[shownIndex] : undefined;
  // The picture shown before the current one stays beneath it, as it was, while the new one fades
  // in; the first slide shown has none and comes without a fade. Each showing of a game is its own
  // picture (`turn`), so a game that comes round again fades in afresh.
  const [pictures, setPictures] = useState<{ turn: number; under?: Shown; last?: Shown }>({ turn: 0 });
  if (shown && shown.universeId !== pictures.last?.game.universeId) {
    const turn = pictures.turn + 1;
    const last = { game: shown, turn, since: performance.now(), fade: pictures.last !== undefined };
    setPictures({ turn, under: pictures.last, last });
  } else if (shown && pictures.last && shown !== pictures.last.game) {
    setPictures({ ...pictures, last: { ...pictures.last, game: shown } });
  }
  const under = pictures.under;
  const showing = pictures.last?.game === shown ? pictures.last : undefined;
  // The turn of the newest showing whose picture has come in whole over the one beneath.
  const [covering, setCovering] = useState(0);
  const onCovering = useCallback((turn: number) => withMoment(() => setCovering(turn)), []);

  if (!shown) return <EmptyCarousel charts={charts} />;

  return (
    <div
      data-testid="hero"
      data-slide={shownIndex}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      onFocus={() => setFocused(true)}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget)) setFocused(false);
      }}
      className={cx("relative h-[304px] rounded-[28px] border border-white/10", CONTAINED)}
    >
      <SlideShadow />
      <div data-testid="slide-content" className={CONTENT}>
        {/* Each showing takes the layer of the showing two before it, which lies beneath the one
            before it: the layers stay where they are in the page and only the one on top changes.
            Painted without the GPU, a layer put into the slide or taken out of it repaints the
            whole column below the slide as well, at every change. */}
        <div className={cx("pointer-events-auto absolute inset-0 z-0", INNER_CORNERS)}>
          {[0, 1].map((layer) => {
            const picture = [under, showing].find((candidate) => candidate && candidate.turn % 2 === layer);
            return (
              picture && (
                <SlidePicture
                  key={layer}
                  picture={picture}
                  shown={picture === showing}
                  covered={picture === under && covering === showing?.turn}
                  onCovering={onCovering}
                />
              )
            );
          })}
        </div>
        <div className={cx("pointer-events-none absolute inset-0", INNER_CORNERS, "bg-[linear-gradient(to_right,#09090c_0%,rgba(9,9,12,0.86)_30%,rgba(9,9,12,0.25)_62%,transparent_100%)]")} />
        {/* In sRGB: from black to its own transparency it looks the same as in Tailwind's Oklab,
            which would convert every pixel of it there and back at each repaint of the slide. */}
        <div className="pointer-events-none absolute inset-x-0 bottom-0 h-1/2 rounded-b-[27px] bg-linear-to-t/srgb from-black/60 to-transparent" />
        <div className="pointer-events-auto absolute inset-y-0 left-0 flex w-[64%] flex-col justify-center rounded-l-[27px] py-3 pl-10 @container">
          <ChangingSlideText
            game={shown}
            first={shownIndex === 0}
            since={showing?.since ?? 0}
            onPlay={onPlay}
            onFav={onFav}
          />
        </div>
        {count > 1 && (
          <div className="pointer-events-auto absolute right-7 bottom-6 flex items-center gap-1.5">
            {slides.map((game, position) => {
              const current = position === shownIndex;
              return (
                <button
                  key={game.universeId}
                  type="button"
                  aria-label={`Show ${tileName(game.name, game.universeId)}`}
                  aria-current={current ? "true" : undefined}
                  onClick={() => {
                    setIndex(position);
                    setRestart((value) => value + 1);
                  }}
                  className={cx(
                    "relative h-1.5 overflow-hidden rounded-full bg-white/30 transition-colors hover:bg-white/50",
                    current ? "w-9" : "w-1.5",
                  )}
                >
                  {current &&
                    (resting ? (
                      <span data-testid="dot-bar" className="absolute inset-0 rounded-full bg-white" />
                    ) : (
                      <DotBar key={`${index}-${restart}-${count}-${visible}`} since={showing?.since ?? 0} />
                    ))}
                </button>
              );
            })}
          </div>
        )}
      </div>
    </div>
  );
}
