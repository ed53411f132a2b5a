import { useEffect, useState } from "react";
import { listen } from "../bridge";
import { applyAccent } from "../shared/accent";
import { commandApi } from "../shared/commands";
import type { Overlay } from "../shared/types";

/**
 * The overlay record as last received: loaded once, then replaced by every "overlay-config".
 * Also takes the user's accent. Failures leave the previous state; nothing is shown for them.
 */
export function useOverlayRecord(): Overlay | null {
  const [record, setRecord] = useState<Overlay | null>(null);
  useEffect(() => {
    let cancelled = false;
    commandApi.overlayGet().then(
      (reply) => {
        if (!cancelled) setRecord(reply);
      },
      () => {},
    );
    commandApi.settings().then(
      (reply) => {
        if (!cancelled) applyAccent(reply.accent);
      },
      () => {},
    );
    const stop = listen<Overlay>("overlay-config", setRecord);
    return () => {
      cancelled = true;
      stop();
    };
  }, []);
  return record;
}
