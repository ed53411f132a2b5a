import { useCallback, useEffect, useRef, useState } from "react";
import { commandApi } from "../../shared/commands";
import type { Home, Row } from "../../shared/types";
import { useVisibleInterval } from "../../shared/usePageVisible";
import { useShown } from "../../shared/useShown";
import { keepUnchanged, withFavouriteFlipped } from "./homeModel";

export const HOME_RELOAD_MS = 30_000;

export interface HomeData {
  home: Home | null;
  rows: Row[] | null;
  /** A `home` request is on its way (the placeholders shimmer only then). */
  waiting: boolean;
  toggleFavourite: (universeId: number) => void;
}

/**
 * The home page's data: `home` now and every 30 seconds while the window shows, `discover` once. Failures are silent: a
 * failed `home` keeps what is shown, a failed `discover` gives no chart rows.
 */
export function useHomeData(): HomeData {
  const [home, setHome] = useState<Home | null>(null);
  const [rows, setRows] = useState<Row[] | null>(null);
  const [waiting, setWaiting] = useState(true);
  // Bumped by every reply, so the page draws its times ("5m ago") anew even when the data stayed.
  const [, setReplies] = useState(0);
  const shown = useShown();
  // Only the placeholders show whether a request is on its way; once data are shown, a reload
  // leaves the page as drawn until its reply.
  const haveHome = useRef(false);

  const reload = useCallback(() => {
    if (!haveHome.current) setWaiting(true);
    commandApi
      .home()
      .then(
        (reply) => {
          if (!shown.current) return;
          haveHome.current = true;
          setHome((current) => keepUnchanged(current, reply));
          setReplies((count) => count + 1);
        },
        () => {},
      )
      .finally(() => {
        if (shown.current) setWaiting(false);
      });
  }, [shown]);

  useEffect(() => {
    reload();
    commandApi.discover().then(
      (reply) => {
        if (shown.current) setRows(Array.isArray(reply) ? reply : []);
      },
      () => {
        if (shown.current) setRows([]);
      },
    );
  }, [reload, shown]);
  useVisibleInterval(reload, HOME_RELOAD_MS);

  // Optimistic: the star flips before the command answers; only a success asks for `home` again.
  const toggleFavourite = useCallback(
    (universeId: number) => {
      setHome((current) => withFavouriteFlipped(current, universeId));
      commandApi.toggleFavourite(universeId).then(reload, () => {});
    },
    [reload],
  );

  return { home, rows, waiting, toggleFavourite };
}
