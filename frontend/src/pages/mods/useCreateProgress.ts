import { useCallback, useEffect, useRef, useState } from "react";
import { listen } from "../../bridge";

/** Payload of the "mod-create-progress" event: how far the `mod_create` sent with `progressKey` has come. */
export interface ModCreateProgress {
  progressKey: string;
  done: number;
  total: number;
}

export const MOD_CREATE_PROGRESS_EVENT = "mod-create-progress";

export interface StepCount {
  done: number;
  total: number;
}

let serial = 0;

// Unique for the program's run: a page made again on a later visit must not take the progress of
// a request an earlier visit left running for its own.
function newProgressKey(): string {
  serial += 1;
  return `create-${Date.now()}-${serial}`;
}

/**
 * How far one `mod_create` of the caller has come: `follow` sends it (through `send`, with a key of
 * its own) and, until it answers, `progress` holds the steps done of `total` as the program reports
 * them (none done at first); null when nothing is followed. A later `follow` drops the earlier one.
 */
export function useCreateProgress() {
  const [progress, setProgress] = useState<StepCount | null>(null);
  const following = useRef<(() => void) | null>(null);
  useEffect(() => () => following.current?.(), []);

  const follow = useCallback(async <T,>(total: number, send: (progressKey: string) => Promise<T>): Promise<T> => {
    following.current?.();
    const key = newProgressKey();
    let active = true;
    setProgress({ done: 0, total });
    const unlisten = listen<ModCreateProgress>(MOD_CREATE_PROGRESS_EVENT, (event) => {
      if (active && event.progressKey === key) setProgress({ done: event.done, total: event.total });
    });
    const stop = () => {
      active = false;
      unlisten();
    };
    following.current = stop;
    try {
      return await send(key);
    } finally {
      if (following.current === stop) {
        following.current = null;
        stop();
        setProgress(null);
      }
    }
  }, []);

  return { progress, follow };
}
