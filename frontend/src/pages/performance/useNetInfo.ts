import { useCallback, useEffect, useState } from "react";
import { commandApi } from "../../shared/commands";
import type { NetInfo } from "../../shared/types";
import { useVisibleInterval } from "../../shared/usePageVisible";
import { useShown } from "../../shared/useShown";
import { NET_INFO_INTERVAL_MS } from "./constants";

/**
 * The newest server, asked for at once and every five seconds while the window shows; the last
 * reply to arrive wins.
 */
export function useNetInfo(): NetInfo | null | undefined {
  const [server, setServer] = useState<NetInfo | null | undefined>(undefined);
  const shown = useShown();
  const ask = useCallback(() => {
    commandApi.netInfo().then(
      (reply) => {
        if (shown.current) setServer(reply);
      },
      () => {
        if (shown.current) setServer(null);
      },
    );
  }, [shown]);
  useEffect(ask, [ask]);
  useVisibleInterval(ask, NET_INFO_INTERVAL_MS);
  return server;
}
