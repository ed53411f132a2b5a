import { Keyboard, PanelRight } from "lucide-react";
import { cx } from "../../shared/cx";
import type { ToastFn } from "../pageProps";
import { Block } from "./Block";
import { useHotkeyCapture } from "./useHotkeyCapture";

export function PanelBlock({ hotkey, onHotkey, onToast }: { hotkey: string; onHotkey: (hotkey: string) => void; onToast: ToastFn }) {
  const [capturing, startCapture] = useHotkeyCapture(onHotkey, onToast);

  return (
    <Block icon={PanelRight} title="In-game panel">
      <div className="flex items-center justify-between gap-4">
        <p className="text-sm text-zinc-300">
          Toggles a panel with CPU, GPU, RAM, latency, server, session timer, your crosshair profiles and notes.
        </p>
        <button
          type="button"
          data-hotkey=""
          onClick={startCapture}
          className={cx(
            "inline-flex h-9 shrink-0 items-center gap-2 rounded-lg border px-3 font-mono text-xs",
            capturing ? "border-accent text-white" : "border-white/10 bg-white/[.04] text-zinc-200 hover:bg-white/[.08]",
          )}
        >
          <Keyboard size={14} />
          {capturing ? "Press keys… (Esc cancels)" : hotkey}
        </button>
      </div>
      <p className="mt-3 text-xs text-zinc-500">
        No live FPS: reading it would mean hooking into Roblox, which Vask never does. The panel shows your frame rate cap instead;
        Roblox's own Shift+F5 shows live FPS.
      </p>
    </Block>
  );
}
