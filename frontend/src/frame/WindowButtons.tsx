import { Minus, Square, X } from "lucide-react";
import { windowControl } from "../bridge";

const buttonClass = "grid h-8 w-10 place-items-center text-zinc-400 transition-colors hover:text-white";

export function WindowButtons() {
  return (
    <div className="pointer-events-auto flex self-start">
      <button type="button" aria-label="Minimise" className={`${buttonClass} hover:bg-white/10`} onClick={() => void windowControl.minimize().catch(() => {})}>
        <Minus size={15} />
      </button>
      <button type="button" aria-label="Maximise" className={`${buttonClass} hover:bg-white/10`} onClick={() => void windowControl.toggleMaximize().catch(() => {})}>
        <Square size={12} />
      </button>
      <button type="button" aria-label="Close" className={`${buttonClass} hover:bg-[#e5484d]`} onClick={() => void windowControl.close().catch(() => {})}>
        <X size={15} />
      </button>
    </div>
  );
}
