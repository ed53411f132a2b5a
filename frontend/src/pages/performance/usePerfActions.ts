import { useCallback, useEffect, useState } from "react";
import { commandApi, failureText } from "../../shared/commands";
import type { PerfState } from "../../shared/types";
import { useShown } from "../../shared/useShown";
import type { ToastFn } from "../pageProps";

/** Runs one action, toasts its outcome and reloads; it never fails, so chained steps always run. */
export type PerfRunner = (label: string, action: () => Promise<unknown>, restartHint?: boolean) => Promise<void>;

export interface PerfPageState {
  snapshot: PerfState | null;
  /** A `perf_get` is on its way; false once it has answered, also with a failure. */
  loading: boolean;
  run: PerfRunner;
  /** Asks for a fresh snapshot; a failure leaves what is shown. */
  reload: () => void;
}

export function usePerfActions(running: boolean, onToast: ToastFn): PerfPageState {
  const [snapshot, setSnapshot] = useState<PerfState | null>(null);
  const [loading, setLoading] = useState(true);
  const shown = useShown();

  // A failed load leaves what is shown.
  const reload = useCallback(() => {
    setLoading(true);
    commandApi
      .perf()
      .then(
        (reply) => {
          if (shown.current) setSnapshot(reply);
        },
        () => {},
      )
      .finally(() => {
        if (shown.current) setLoading(false);
      });
  }, [shown]);

  useEffect(reload, [reload]);

  const run = useCallback<PerfRunner>(
    async (label, action, restartHint = true) => {
      try {
        await action();
        onToast(restartHint && running ? `${label}. Restart Roblox to see it.` : `${label}.`);
      } catch (reason) {
        onToast(failureText(reason), true);
      }
      reload();
    },
    [running, onToast, reload],
  );

  return { snapshot, loading, run, reload };
}
