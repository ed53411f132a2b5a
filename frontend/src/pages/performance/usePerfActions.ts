import { useCallback, useEffect, useRef, useState } from "react";
import { commandApi, failureText } from "../../shared/commands";
import type { PerfState } from "../../shared/types";
import type { ToastFn } from "../pageProps";

/** Runs one action, toasts its outcome and reloads; it never fails, so chained steps always run. */
export type PerfRunner = (label: string, action: () => Promise<unknown>, restartHint?: boolean) => Promise<void>;

export function usePerfActions(running: boolean, onToast: ToastFn): { snapshot: PerfState | null; run: PerfRunner } {
  const [snapshot, setSnapshot] = useState<PerfState | null>(null);
  const alive = useRef(true);

  // A failed load leaves what is shown.
  const reload = useCallback(() => {
    commandApi.perf().then(
      (reply) => {
        if (alive.current) setSnapshot(reply);
      },
      () => {},
    );
  }, []);

  useEffect(() => {
    alive.current = true;
    reload();
    return () => {
      alive.current = false;
    };
  }, [reload]);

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

  return { snapshot, run };
}
