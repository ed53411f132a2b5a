import { useCallback, useEffect, useRef, useState } from "react";
import { commandApi, failureText } from "../../shared/commands";
import type { Overlay } from "../../shared/types";
import type { ToastFn } from "../pageProps";
import { SEND_DELAY_MS } from "./constants";

export type SendOverlay = (change: Partial<Overlay>, delayed?: boolean) => void;

/**
 * The overlay record as this page shows it, and its writes. A write re-reads the stored record and
 * replaces only the fields changed on this page since the last write, so notes typed and profiles
 * chosen in the panel window meanwhile are kept.
 */
export function useOverlayEditor(onToast: ToastFn): { record: Overlay | null; send: SendOverlay } {
  const [record, setRecord] = useState<Overlay | null>(null);
  const held = useRef<Overlay | null>(null);
  const changed = useRef(new Set<keyof Overlay>());
  const timer = useRef<number | undefined>(undefined);
  const alive = useRef(true);

  const show = useCallback((next: Overlay) => {
    held.current = next;
    setRecord(next);
  }, []);

  const load = useCallback(() => {
    commandApi.overlayGet().then(
      (reply) => {
        if (alive.current) show(reply);
      },
      () => {},
    );
  }, [show]);

  useEffect(() => {
    alive.current = true;
    load();
    // A delayed write already scheduled still goes out when the page is left.
    return () => {
      alive.current = false;
    };
  }, [load]);

  const write = useCallback(() => {
    timer.current = undefined;
    const source = held.current;
    if (!source) return;
    const mine: Partial<Overlay> = {};
    for (const field of changed.current) Object.assign(mine, { [field]: source[field] });
    changed.current.clear();
    commandApi
      .overlayGet()
      .then((stored) => commandApi.overlaySet({ ...stored, ...mine }))
      .catch((reason: unknown) => {
        onToast(failureText(reason), true);
        if (alive.current) load();
      });
  }, [onToast, load]);

  const send = useCallback<SendOverlay>(
    (change, delayed = false) => {
      if (!held.current) return;
      show({ ...held.current, ...change });
      for (const field of Object.keys(change) as (keyof Overlay)[]) changed.current.add(field);
      window.clearTimeout(timer.current);
      if (delayed) timer.current = window.setTimeout(write, SEND_DELAY_MS);
      else write();
    },
    [show, write],
  );

  return { record, send };
}
