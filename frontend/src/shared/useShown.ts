import { useEffect, useRef, type RefObject } from "react";

/** True while the calling page is shown; late replies check it before they change anything. */
export function useShown(): RefObject<boolean> {
  const shown = useRef(false);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);
  return shown;
}
