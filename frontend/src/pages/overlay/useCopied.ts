import { useCallback, useEffect, useRef, useState } from "react";
import { useShown } from "../../shared/useShown";
import { COPIED_MS } from "./constants";

/** Copies a text to the clipboard; `copied` is true for a moment after a successful copy. */
export function useCopied(): [copied: boolean, copy: (text: string) => void] {
  const [copied, setCopied] = useState(false);
  const timer = useRef<number | undefined>(undefined);
  const shown = useShown();

  useEffect(() => () => window.clearTimeout(timer.current), []);

  const copy = useCallback(
    (text: string) => {
      navigator.clipboard.writeText(text).then(
        () => {
          if (!shown.current) return;
          setCopied(true);
          window.clearTimeout(timer.current);
          timer.current = window.setTimeout(() => setCopied(false), COPIED_MS);
        },
        () => {},
      );
    },
    [shown],
  );

  return [copied, copy];
}
