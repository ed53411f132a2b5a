import { useEffect, useRef } from "react";
import { failureText } from "../../shared/commands";
import { cloudApi, type DeviceSignIn } from "./cloudCommands";

export const POLL_MS = 3000;
export const EXPIRED_TEXT = "Sign-in expired. Start again when you're ready.";

export interface PendingSignIn extends DeviceSignIn {
  /** Local time (ms) when the pending state began. */
  began: number;
}

/**
 * Polls the pending device sign-in every 3 seconds, one poll at a time, until it is done, fails
 * or passes its deadline. Clearing `pending` or leaving the page stops it; late replies are dropped.
 */
export function useSignInPolling(
  pending: PendingSignIn | null,
  handlers: { onDone: () => void; onFailure: (text: string) => void },
) {
  const latest = useRef(handlers);
  latest.current = handlers;

  useEffect(() => {
    if (!pending) return;
    let cancelled = false;
    let polling = false;
    const deadline = pending.began + pending.expiresIn * 1000;
    const tick = () => {
      if (polling) return;
      if (Date.now() > deadline) {
        cancelled = true;
        window.clearInterval(timer);
        latest.current.onFailure(EXPIRED_TEXT);
        return;
      }
      polling = true;
      cloudApi.poll().then(
        (done) => {
          polling = false;
          if (cancelled || done !== true) return;
          cancelled = true;
          window.clearInterval(timer);
          latest.current.onDone();
        },
        (reason: unknown) => {
          polling = false;
          if (cancelled) return;
          cancelled = true;
          window.clearInterval(timer);
          latest.current.onFailure(failureText(reason));
        },
      );
    };
    const timer = window.setInterval(tick, POLL_MS);
    return () => {
      cancelled = true;
      window.clearInterval(timer);
    };
  }, [pending]);
}
