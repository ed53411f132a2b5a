import { Earth } from "lucide-react";
import { Skeleton } from "../../shared/Skeleton";
import type { NetInfo } from "../../shared/types";

/** `server` is undefined until `net_info` has answered, null without a known server. */
export function ServerPanel({ server }: { server: NetInfo | null | undefined }) {
  return (
    <div data-panel="server" className="panel rounded-2xl p-5">
      <div className="flex items-center gap-2 text-[11px] font-semibold tracking-wider text-zinc-500 uppercase">
        <Earth size={14} />
        {server?.playing ? "Current server" : "Last server"}
      </div>
      <div className="mt-3">
        {server === undefined ? (
          <Skeleton className="h-6 w-40 rounded-md" />
        ) : server === null ? (
          <div className="text-sm text-zinc-400">No server in the logs yet.</div>
        ) : (
          <>
            <div className="truncate text-xl font-semibold">{placeText(server)}</div>
            <div className="mt-1 text-sm text-zinc-400">
              {server.ping === null ? (
                "No ping reply from that network"
              ) : (
                <>
                  <b className="text-zinc-100">{server.ping} ms</b>{" "}
                  {server.pingTarget === "server" ? "to the server" : "to its datacenter"}
                </>
              )}
            </div>
          </>
        )}
      </div>
    </div>
  );
}

function placeText(server: NetInfo): string {
  return server.city === "" ? server.ip : `${server.city}, ${server.country}`;
}
