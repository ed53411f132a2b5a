import { useEffect, useState } from "react";
import type { FlagSpec } from "../../shared/types";
import { Switch } from "../../shared/Switch";
import { numberBoxResult } from "./perfRules";

/** `onChange` reports the flag's new text, or null to remove it from the map. */
export function FlagRow({
  def,
  value,
  onChange,
}: {
  def: FlagSpec;
  value: string | undefined;
  onChange: (value: string | null) => void;
}) {
  return (
    <div data-flag={def.name} className="flex items-center justify-between gap-4 border-t border-line py-3 first:border-t-0">
      <div className="min-w-0">
        <div className="flex items-center gap-2 text-sm font-medium">
          {def.label}
          {value !== undefined && <span title="Set by Vask" data-set-dot="" className="h-1.5 w-1.5 rounded-full bg-accent" />}
        </div>
        <div className="mt-0.5 text-xs text-zinc-400">{def.desc}</div>
        <div className="mt-0.5 font-mono text-[10.5px] text-zinc-500">{def.name}</div>
      </div>
      {def.kind === "bool" ? (
        <Switch on={value === "true"} onChange={(on) => onChange(on ? "true" : null)} label={def.label} />
      ) : (
        <NumberBox def={def} value={value} onChange={onChange} />
      )}
    </div>
  );
}

function NumberBox({ def, value, onChange }: { def: FlagSpec; value: string | undefined; onChange: (value: string | null) => void }) {
  const [text, setText] = useState(value ?? "");
  useEffect(() => setText(value ?? ""), [value]);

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
