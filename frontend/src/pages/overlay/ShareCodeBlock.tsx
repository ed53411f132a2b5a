import { Check, ClipboardPaste, Copy } from "lucide-react";
import { useState } from "react";
import type { Crosshair } from "../../crosshair/model";
import { decodeCrosshairCode, encodeCrosshairCode } from "../../crosshair/shareCode";
import { ActionButton } from "../../shared/ActionButton";
import type { ToastFn } from "../pageProps";
import { Block } from "./Block";
import { useCopied } from "./useCopied";
import type { SendOverlay } from "./useOverlayEditor";

export function ShareCodeBlock({ crosshair, send, onToast }: { crosshair: Crosshair; send: SendOverlay; onToast: ToastFn }) {
  const [pasted, setPasted] = useState("");
  const [copied, copyText] = useCopied();

  const code = crosshair.image ? "" : encodeCrosshairCode(crosshair);

  const copy = () => {
    if (code !== "") copyText(code);
  };

  const load = () => {
    const decoded = decodeCrosshairCode(pasted);
    if (!decoded) {
      onToast("That isn't a valid Vask crosshair code.", true);
      return;
    }
    send({ crosshair: decoded });
    setPasted("");
    onToast("Crosshair loaded from code.");
  };

  return (
    <Block icon={Copy} title="Share code" hint={crosshair.image ? "Codes cover drawn crosshairs, not images" : undefined}>
      <div className="flex gap-2">
        <input
          readOnly
          value={code}
          aria-label="Share code"
          placeholder="Not available for images"
          onFocus={(event) => event.currentTarget.select()}
          className="h-9 min-w-0 flex-1 rounded-lg border border-white/10 bg-black/30 px-3 font-mono text-xs outline-none"
        />
        <button
          type="button"
          onClick={copy}
          className="inline-flex h-9 items-center gap-1.5 rounded-lg border border-white/10 bg-white/[.04] px-3 text-[12.5px] font-semibold hover:bg-white/[.08]"
        >
          {copied ? <Check size={14} className="text-accent" /> : <Copy size={14} />}
          {copied ? "Copied" : "Copy"}
        </button>
      </div>
      <form
        className="mt-2 flex gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          load();
        }}
      >
        <input
          value={pasted}
          spellCheck={false}
          aria-label="Paste a code"
          placeholder="Paste a code (VASK-…)"
          onChange={(event) => setPasted(event.target.value)}
          className="h-9 min-w-0 flex-1 rounded-lg border border-white/10 bg-black/20 px-3 font-mono text-xs outline-none focus:border-accent/60"
        />
        <ActionButton>
          <ClipboardPaste size={14} />
          Load
        </ActionButton>
      </form>
    </Block>
  );
}
