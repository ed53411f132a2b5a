import { useCallback, useEffect, useRef, useState } from "react";
import { commandApi, failureText } from "../../shared/commands";
import type { Overlay } from "../../shared/types";
import { useShown } from "../../shared/useShown";
import type { ToastFn } from "../pageProps";
import { SEND_DELAY_MS } from "./constants";

export type SendOverlay = (change: Partial<Overlay>, delayed?: boolean) => void;

export interface OverlayEditor {
  record: Overlay | null;
  /** An `overlay_get` for the page's first record is on its way. */
  loading: boolean;
  send: SendOverlay;
}

type Edits = Map<keyof Overlay, unknown>;

/** Forgets the edits that a write carried, unless they were edited again since. */
function forgetWritten(pending: Edits, written: Edits) {
  for (const [field, value] of written) if (pending.get(field) === value) pending.delete(field);
}

/**
 * The overlay record as this page shows it, and its writes. A write re-reads the stored record and
 * replaces only the fields edited on this page, so notes typed and profiles chosen in the panel
 * window meanwhile are kept. Writes go one after another, and an edited field stays pending until a
 * write of it has succeeded: two quick edits of different fields both reach the stored record even
 * when the second comes before the first write has answered.
 */
export function useOverlayEditor(onToast: ToastFn): OverlayEditor {
  const [record, setRecord] = useState<Overlay | null>(null);
  const [loading, setLoading] = useState(true);
  const held = useRef<Overlay | null>(null);
  const pending = useRef<Edits>(new Map());
  const writing = useRef(false);
  const timer = useRef<number | undefined>(undefined);
  const shown = useShown();

  const show = useCallback((next: Overlay) => {
    held.current = next;
    setRecord(next);
  }, []);

  // What is stored, with the edits still on their way on top, so none of them flickers back.
  const load = useCallback(() => {
    commandApi
      .overlayGet()
      .then(
        (reply) => {
          if (shown.current) show({ ...reply, ...Object.fromEntries(pending.current) });
        },
        () => {},
      )
      .finally(() => {
        if (shown.current) setLoading(false);
      });
  }, [show, shown]);

  // A delayed write already scheduled still goes out when the page is left.
  useEffect(load, [load]);

  const write = useCallback(() => {
    timer.current = undefined;
    // The write under way sends the rest when it is done.
    if (writing.current || pending.current.size === 0) return;
    writing.current = true;
    const mine: Edits = new Map(pending.current);
    commandApi
      .overlayGet()
      .then((stored) => commandApi.overlaySet({ ...stored, ...Object.fromEntries(mine) }))
      .then(
        () => forgetWritten(pending.current, mine),
        (reason: unknown) => {
          // A refused edit is dropped; the page then shows what is stored.
          forgetWritten(pending.current, mine);
          onToast(failureText(reason), true);
          if (shown.current) load();
        },
      )
      .finally(() => {
        writing.current = false;
        if (timer.current === undefined) write();
      });
  }, [onToast, load, shown]);

  const send = useCallback<SendOverlay>(
    (change, delayed = false) => {
      if (!held.current) return;
      show({ ...held.current, ...change });
      for (const [field, value] of Object.entries(change)) pending.current.set(field as keyof Overlay, value);
      window.clearTimeout(timer.current);
      if (delayed) timer.current = window.setTimeout(write, SEND_DELAY_MS);
      else write();
    },
    [show, write],
  );

  return { record, loading, send };
}
