import { useCallback, useEffect, useRef, useState } from "react";
import { commandApi, failureText } from "../../shared/commands";
import type { Home, Row } from "../../shared/types";
import { useVisibleInterval } from "../../shared/usePageVisible";
import { useShown } from "../../shared/useShown";
import type { ToastFn } from "../pageProps";
import { keepUnchanged, shownTimes, withFavouriteFlipped } from "./homeModel";

export const HOME_RELOAD_MS = 30_000;

export interface HomeData {
  home: Home | null;
  rows: Row[] | null;
  /** A `home` request is on its way (the placeholders shimmer only then). */
  waiting: boolean;
  toggleFavourite: (universeId: number) => void;
}

/**
 * The home page's data: `home` now and every 30 seconds while the window shows, `discover` once. Failures of the data
 * are silent: a failed `home` keeps what is shown, a failed `discover` gives no chart rows. A refused favourite is
 * told (it says what to change) and the stored state shown again.
 */
export function useHomeData(onToast: ToastFn): HomeData {
  const [home, setHome] = useState<Home | null>(null);
  const [rows, setRows] = useState<Row[] | null>(null);
  const [waiting, setWaiting] = useState(true);
  // The page's "… ago" texts as the last reply left them: a reply that keeps the data but moves
  // one of them draws the page anew, one that moves nothing leaves it as drawn.
  const [, setTimes] = useState("");
  const shown = useShown();
  // Only the placeholders show whether a request is on its way; once data are shown, a reload
  // leaves the page as drawn until its reply.
  const haveHome = useRef(false);
  // What is shown, kept beside the state so that a reply equal to it sets nothing at all.
  const homeRef = useRef<Home | null>(null);
  const show = useCallback((next: Home | null) => {
    if (next === homeRef.current) return;
    homeRef.current = next;
    setHome(next);
  }, []);

  const reload = useCallback(() => {
    if (!haveHome.current) setWaiting(true);
    commandApi
      .home()
      .then(
        (reply) => {
          if (!shown.current) return;
          haveHome.current = true;
          show(keepUnchanged(homeRef.current, reply));
          setTimes(shownTimes(reply));
        },
        () => {},
      )
      .finally(() => {
        if (shown.current) setWaiting(false);
      });
  }, [shown, show]);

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

  // Optimistic: the star flips before the command answers; the answer asks for `home` again.
  const toggleFavourite = useCallback(
    (universeId: number) => {
      show(withFavouriteFlipped(homeRef.current, universeId));
      commandApi.toggleFavourite(universeId).then(reload, (reason: unknown) => {
        onToast(failureText(reason), true);
        reload();
      });
    },
    [reload, show, onToast],
  );

  return { home, rows, waiting, toggleFavourite };
}
