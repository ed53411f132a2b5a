import type { FlagSpec } from "../../shared/types";
import { Switch } from "../../shared/Switch";
import { NumberBox } from "./NumberBox";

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
        // Keyed by the value, so a new stored value resets what the box shows.
        <NumberBox key={value ?? ""} def={def} value={value} onChange={onChange} />
      )}
    </div>
  );
}
