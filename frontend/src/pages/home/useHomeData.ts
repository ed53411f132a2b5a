import { useCallback, useEffect, useRef, useState } from "react";
import { commandApi } from "../../shared/commands";
import type { Home, Row } from "../../shared/types";
import { withFavouriteFlipped } from "./homeModel";

export const HOME_RELOAD_MS = 30_000;

export interface HomeData {
  home: Home | null;
  rows: Row[] | null;
  toggleFavourite: (universeId: number) => void;
}

/**
 * The home page's data: `home` now and every 30 seconds, `discover` once. Failures are silent: a
 * failed `home` keeps what is shown, a failed `discover` gives no chart rows.
 */
export function useHomeData(): HomeData {
  const [home, setHome] = useState<Home | null>(null);
  const [rows, setRows] = useState<Row[] | null>(null);
  const alive = useRef(false);

  const reload = useCallback(() => {
    commandApi.home().then(
      (reply) => {
        if (alive.current) setHome(reply);
      },
      () => {},
    );
  }, []);

  useEffect(() => {
    alive.current = true;
    reload();
    commandApi.discover().then(
      (reply) => {
        if (alive.current) setRows(Array.isArray(reply) ? reply : []);
      },
      () => {
        if (alive.current) setRows([]);
      },
    );
    const timer = window.setInterval(reload, HOME_RELOAD_MS);
    return () => {
      alive.current = false;
      window.clearInterval(timer);
    };
  }, [reload]);

  // Optimistic: the star flips before the command answers; only a success asks for `home` again.
  const toggleFavourite = useCallback(
    (universeId: number) => {
      setHome((current) => withFavouriteFlipped(current, universeId));
      commandApi.toggleFavourite(universeId).then(reload, () => {});
    },
    [reload],
  );

  return { home, rows, toggleFavourite };
}
