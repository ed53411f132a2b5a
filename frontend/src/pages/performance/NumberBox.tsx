import { useState } from "react";
import type { FlagSpec } from "../../shared/types";
import { numberBoxResult } from "./perfRules";

/** Keeps its own text; the owner gives it a new key whenever the stored value changes. */
export function NumberBox({ def, value, onChange }: { def: FlagSpec; value: string | undefined; onChange: (value: string | null) => void }) {
  const [text, setText] = useState(value ?? "");

  const leave = () => {
    const { shown, report } = numberBoxResult(text, value, def.min, def.max);
    setText(shown);
    if (report !== undefined) onChange(report);
  };

  return (
    <div className="flex shrink-0 items-center gap-3">
      <span className="text-[11px] text-zinc-500">
        {def.min}–{def.max}
      </span>
      <input
        value={text}
        placeholder="default"
        inputMode="numeric"
        aria-label={def.label}
        onChange={(event) => setText(event.target.value.replace(/[^0-9]/g, ""))}
        onKeyDown={(event) => {
          if (event.key === "Enter") event.currentTarget.blur();
        }}
        onBlur={leave}
        className="h-8 w-[84px] rounded-lg border border-white/10 bg-black/20 px-2.5 text-sm outline-none focus:border-accent/60"
      />
    </div>
  );
}
