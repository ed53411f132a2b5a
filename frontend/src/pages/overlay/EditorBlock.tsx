import { Check, Eye, ImagePlus, Trash } from "lucide-react";
import { CROSSHAIR_SHAPES, type Crosshair } from "../../crosshair/model";
import { ActionButton } from "../../shared/ActionButton";
import { commandApi, failureText } from "../../shared/commands";
import { cx } from "../../shared/cx";
import { IMAGE_FILE_FILTER, openFileDialog } from "../../shared/shell";
import { Switch } from "../../shared/Switch";
import type { ToastFn } from "../pageProps";
import { Block } from "./Block";
import { ANY_COLOUR_GRADIENT, CROSSHAIR_SWATCHES } from "./constants";
import { SliderRow } from "./SliderRow";
import type { SendOverlay } from "./useOverlayEditor";

export function EditorBlock({ crosshair, send, onToast }: { crosshair: Crosshair; send: SendOverlay; onToast: ToastFn }) {
  // Editor changes wait for a pause, so a dragged slider writes once.
  const edit = (change: Partial<Crosshair>) => send({ crosshair: { ...crosshair, ...change } }, true);

  const removeImage = () => {
    const { image: _image, ...drawn } = crosshair;
    send({ crosshair: drawn }, true);
  };

  const useImage = async () => {
    const path = await openFileDialog({ title: "Choose a crosshair image", multiple: false, filters: IMAGE_FILE_FILTER }).catch(() => null);
    if (typeof path !== "string") return;
    try {
      const image = await commandApi.overlayImage(path);
      send({ crosshair: { ...crosshair, image, imageSize: crosshair.imageSize } });
    } catch (reason) {
      onToast(failureText(reason), true);
    }
  };

  const { shape } = crosshair;
  const colour = crosshair.color.toLowerCase();

  return (
    <Block icon={Eye} title="Editor">
      {crosshair.image ? (
        <>
          <div className="mb-4 flex items-center justify-between">
            <span className="text-sm text-zinc-300">Using your image.</span>
            <ActionButton onClick={removeImage}>
              <Trash size={14} />
              Remove
            </ActionButton>
          </div>
          <div className="grid grid-cols-2 gap-x-6 gap-y-4">
            <SliderRow label="Image size" value={crosshair.imageSize} min={8} max={180} onChange={(imageSize) => edit({ imageSize })} />
            <SliderRow label="Opacity" value={crosshair.opacity} min={10} max={100} unit="%" onChange={(opacity) => edit({ opacity })} />
          </div>
        </>
      ) : (
        <>
          <div className="mb-4 flex rounded-lg border border-white/10 bg-black/20 p-0.5">
            {CROSSHAIR_SHAPES.map((entry) => (
              <button
                key={entry.id}
                type="button"
                data-shape-button={entry.id}
                aria-pressed={entry.id === shape}
                onClick={() => edit({ shape: entry.id })}
                className={cx(
                  "flex-1 rounded-md py-1.5 text-xs font-medium transition-colors",
                  entry.id === shape ? "bg-white/10 text-white" : "text-zinc-400 hover:text-zinc-200",
                )}
              >
                {entry.label}
              </button>
            ))}
          </div>
          <div className="grid grid-cols-2 gap-x-6 gap-y-4">
            {shape !== "dot" && (
              <SliderRow label={shape === "circle" ? "Radius" : "Length"} value={crosshair.size} min={1} max={60} onChange={(size) => edit({ size })} />
            )}
            {shape !== "dot" && (
              <SliderRow label="Thickness" value={crosshair.thickness} min={1} max={12} onChange={(thickness) => edit({ thickness })} />
            )}
            {shape !== "dot" && shape !== "circle" && (
              <SliderRow label="Gap" value={crosshair.gap} min={0} max={40} onChange={(gap) => edit({ gap })} />
            )}
            <SliderRow label="Outline" value={crosshair.outline} min={0} max={4} onChange={(outline) => edit({ outline })} />
            <SliderRow label="Opacity" value={crosshair.opacity} min={10} max={100} unit="%" onChange={(opacity) => edit({ opacity })} />
            {(crosshair.dot || shape === "dot") && (
              <SliderRow label="Dot size" value={crosshair.dotSize} min={1} max={12} onChange={(dotSize) => edit({ dotSize })} />
            )}
          </div>
          <div className="mt-4 flex items-center gap-2">
            {CROSSHAIR_SWATCHES.map((swatch) => (
              <button
                key={swatch}
                type="button"
                data-swatch={swatch}
                aria-label={swatch}
                aria-pressed={swatch === colour}
                onClick={() => edit({ color: swatch })}
                className="grid h-7 w-7 place-items-center rounded-full border border-white/20"
                style={{ background: swatch }}
              >
                {swatch === colour && <Check size={14} className="text-black" />}
              </button>
            ))}
            <label
              title="Any colour"
              className="relative h-7 w-7 cursor-pointer overflow-hidden rounded-full border border-white/20"
              style={{ background: ANY_COLOUR_GRADIENT }}
            >
              <input
                type="color"
                aria-label="Any colour"
                value={colour}
                onChange={(event) => edit({ color: event.target.value })}
                className="absolute inset-0 cursor-pointer opacity-0"
              />
            </label>
            {shape !== "dot" && (
              <div className="ml-auto flex items-center gap-2 text-xs text-zinc-300">
                Centre dot <Switch on={crosshair.dot} label="Centre dot" onChange={(dot) => edit({ dot })} />
              </div>
            )}
          </div>
        </>
      )}
      <div className="my-4 h-px bg-line" />
      <div className="flex items-center gap-3">
        <ActionButton onClick={useImage}>
          <ImagePlus size={14} />
          Use an image instead
        </ActionButton>
        <span className="text-xs text-zinc-500">PNG with transparency works best.</span>
      </div>
    </Block>
  );
}
