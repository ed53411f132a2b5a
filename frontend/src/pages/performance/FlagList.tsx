import type { PerfState } from "../../shared/types";
import { FlagRow } from "./FlagRow";
import { matchingFlags } from "./perfRules";

export function FlagList({
  snapshot,
  search,
  onChange,
}: {
  snapshot: PerfState;
  search: string;
  onChange: (name: string, value: string | null) => void;
}) {
  const rows = matchingFlags(snapshot.allowed, search);
  if (rows.length === 0) return <p className="mt-4 text-sm text-zinc-400">No allowed flag matches that.</p>;
  return (
    <div className="mt-2">
      {rows.map((spec) => (
        <FlagRow
          key={spec.name}
          def={spec}
          value={Object.hasOwn(snapshot.perf.flags, spec.name) ? snapshot.perf.flags[spec.name] : undefined}
          onChange={(value) => onChange(spec.name, value)}
        />
      ))}
    </div>
  );
}
