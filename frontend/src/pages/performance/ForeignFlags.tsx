import type { ForeignFlag } from "../../shared/types";
import { foreignToPlayer } from "./foreignFlags";

/** The lines of Roblox's flag file that Vask's next write replaces, with how to keep them. */
export function ForeignFlags({ flags }: { flags: ForeignFlag[] }) {
  if (flags.length === 0) return null;
  return (
    <div data-foreign="" className="mt-3 text-xs text-amber-300/90">
      <p>Roblox&apos;s flag file holds {flags.length === 1 ? "a flag" : "flags"} that Vask doesn&apos;t have:</p>
      <ul className="mt-1">
        {flags.map((flag) => (
          // A value too long for the line is cut; the whole line is its tooltip.
          <li
            key={flag.name}
            className="truncate"
            title={flag.stored === null ? `${flag.name} = ${flag.value}` : `${flag.name} = ${flag.value} (Vask has ${flag.stored})`}
          >
            <span className="font-mono select-text">
              {flag.name} = {flag.value}
            </span>
            {flag.stored !== null && (
              <>
                {" "}
                (Vask has <span className="font-mono">{flag.stored}</span>)
              </>
            )}
          </li>
        ))}
      </ul>
      <p className="mt-2">{foreignToPlayer(flags.length)}</p>
    </div>
  );
}
