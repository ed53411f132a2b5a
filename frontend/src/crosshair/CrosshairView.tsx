import type { Crosshair } from "./model";

interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The arms in drawing order: right, left, lower, upper (the tee has no upper arm). */
export function crosshairArms(crosshair: Crosshair, box: number): Rect[] {
  if (crosshair.shape === "circle" || crosshair.shape === "dot") return [];
  const c = box / 2;
  const { size: L, thickness: T, gap: G } = crosshair;
  const arms: Rect[] = [
    { x: c + G, y: c - T / 2, width: L, height: T },
    { x: c - G - L, y: c - T / 2, width: L, height: T },
    { x: c - T / 2, y: c + G, width: T, height: L },
  ];
  if (crosshair.shape !== "tee") arms.push({ x: c - T / 2, y: c - G - L, width: T, height: L });
  return arms;
}

/** Draws a normalised crosshair at actual size in the middle of a square box of `box` pixels. */
export function CrosshairView({ crosshair, box = 200 }: { crosshair: Crosshair; box?: number }) {
  const c = box / 2;
  const O = crosshair.outline;
  const opacity = crosshair.opacity / 100;

  if (crosshair.image) {
    return (
      <div className="grid place-items-center overflow-hidden" style={{ width: box, height: box, opacity }}>
        <img
          src={crosshair.image}
          alt=""
          draggable={false}
          className="object-contain"
          style={{ width: crosshair.imageSize, height: crosshair.imageSize }}
        />
      </div>
    );
  }

  const arms = crosshairArms(crosshair, box);
  const showDot = crosshair.dot || crosshair.shape === "dot";
  const rotate = crosshair.shape === "x" ? `rotate(45 ${c} ${c})` : undefined;

  return (
    <svg
      width={box}
      height={box}
      viewBox={`0 0 ${box} ${box}`}
      overflow="hidden"
      style={{ opacity, display: "block" }}
      data-shape={crosshair.shape}
    >
      {arms.length > 0 && (
        <g transform={rotate} shapeRendering={crosshair.shape === "x" ? "geometricPrecision" : "crispEdges"}>
          {O > 0 &&
            arms.map((arm, index) => (
              <rect key={`o${index}`} x={arm.x - O} y={arm.y - O} width={arm.width + 2 * O} height={arm.height + 2 * O} fill="#000" />
            ))}
          {arms.map((arm, index) => (
            <rect key={`a${index}`} x={arm.x} y={arm.y} width={arm.width} height={arm.height} fill={crosshair.color} />
          ))}
        </g>
      )}
      {crosshair.shape === "circle" && (
        <>
          {O > 0 && <circle cx={c} cy={c} r={crosshair.size} fill="none" stroke="#000" strokeWidth={crosshair.thickness + 2 * O} />}
          <circle cx={c} cy={c} r={crosshair.size} fill="none" stroke={crosshair.color} strokeWidth={crosshair.thickness} />
        </>
      )}
      {showDot && (
        <>
          {O > 0 && <circle cx={c} cy={c} r={crosshair.dotSize / 2 + O} fill="#000" />}
          <circle cx={c} cy={c} r={crosshair.dotSize / 2} fill={crosshair.color} />
        </>
      )}
    </svg>
  );
}
