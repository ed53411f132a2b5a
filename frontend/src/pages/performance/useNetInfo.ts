import { useEffect, useState } from "react";
import { commandApi } from "../../shared/commands";
import type { NetInfo } from "../../shared/types";
import { NET_INFO_INTERVAL_MS } from "./constants";

/** The newest server, asked for at once and every five seconds; the last reply to arrive wins. */
export function useNetInfo(): NetInfo | null | undefined {
  const [server, setServer] = useState<NetInfo | null | undefined>(undefined);
  useEffect(() => {
    let cancelled = false;
    const ask = () =>
      commandApi.netInfo().then(
        (reply) => {
          if (!cancelled) setServer(reply);
        },
        () => {
          if (!cancelled) setServer(null);
        },
      );
    ask();
    const timer = window.setInterval(ask, NET_INFO_INTERVAL_MS);
    return () => {
      cancelled = true;
      window.clearInterval(timer);
    };
  }, []);
  return server;
}
