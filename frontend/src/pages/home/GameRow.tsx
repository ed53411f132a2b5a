import { ChevronLeft, ChevronRight } from "lucide-react";
import { useRef, type ReactNode } from "react";
import { cx } from "../../shared/cx";
import { useEdgeScroll } from "./useEdgeScroll";

const FADE = "transparent, #000 48px, #000 calc(100% - 48px), transparent";
// The strip fades out over 48 px at each edge beyond which more lies.
const fadeStyle = {
  none: {},
  left: { maskImage: "linear-gradient(to right, transparent, #000 48px)" },
  right: { maskImage: "linear-gradient(to left, transparent, #000 48px)" },
  both: { maskImage: `linear-gradient(to right, ${FADE})` },
} as const;

function fadeOf(left: boolean, right: boolean): keyof typeof fadeStyle {
  if (left && right) return "both";
  if (left) return "left";
  if (right) return "right";
  return "none";
}

// The strip is laid out on its own, at a height of its own: a tile (its 136 px picture, 10 px, a
// 20 px line of name, 2 px and a 16 px line of facts) and the strip's padding. Painted without the
// GPU, WebKit lays an element out anew when its transform changes, and a change within the strip
// would otherwise lay out the whole of Home, some 20-30 ms, at every frame of a tile's entrance and
// of its picture's zoom under the pointer.
const STRIP_LAYOUT = "h-[198px] [contain:size_layout_style]";

const arrowClass =
  "grid h-8 w-8 place-items-center rounded-full border border-white/10 bg-white/[.04] text-zinc-300 transition hover:bg-white/10 hover:text-white disabled:opacity-25 disabled:hover:bg-white/[.04]";

export function GameRow({
  icon,
  title,
  count,
  contentKey,
  children,
}: {
  icon: ReactNode;
  title: string;
  count?: number;
  /** Changes whenever the row's tiles change, so the edges are worked out again. */
  contentKey: string;
  children: ReactNode;
}) {
  const strip = useRef<HTMLDivElement>(null);
  const { edges, scroll } = useEdgeScroll(strip, contentKey);
  const fade = fadeOf(edges.left, edges.right);
  return (
    <section data-testid="game-row" aria-label={title}>
      <div className="mb-3.5 flex items-center gap-2.5">
        {icon}
        <h2 className="text-[16px] font-semibold">{title}</h2>
        {count !== undefined && (
          <span data-testid="row-count" className="rounded-full bg-white/[.07] px-2 py-0.5 text-[11px] font-medium text-zinc-400">
            {count}
          </span>
        )}
        <div className="ml-auto flex gap-1.5">
          <button type="button" aria-label="Scroll left" disabled={!edges.left} onClick={() => scroll(-1)} className={arrowClass}>
            <ChevronLeft size={16} />
          </button>
          <button type="button" aria-label="Scroll right" disabled={!edges.right} onClick={() => scroll(1)} className={arrowClass}>
            <ChevronRight size={16} />
          </button>
        </div>
      </div>
      <div
        ref={strip}
        data-fade={fade}
        style={fadeStyle[fade]}
        className={cx("row-scroll -mx-1 flex gap-4 overflow-x-auto px-1 pt-1.5 pb-2", STRIP_LAYOUT)}
      >
        {children}
      </div>
    </section>
  );
}
