import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { cx } from "./cx";

const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]), textarea:not([disabled]), select:not([disabled]), [tabindex]:not([tabindex="-1"])';

// Dialogs open at once (each makes the rest of the window inert while it is open).
let openDialogs = 0;

function setBackgroundInert(inert: boolean) {
  const root = document.getElementById("root");
  if (root) root.inert = inert;
}

/**
 * A modal dialog over the whole window: the rest of the window cannot be reached by pointer,
 * keyboard or assistive technology while it is open, Tab stays inside it, and the focus returns to
 * where it was when it closes. It is drawn outside the page's own tree, so nothing the page animates
 * moves it.
 */
export function ModalDialog({
  labelledBy,
  label,
  className,
  backdropClassName,
  children,
}: {
  labelledBy?: string;
  label?: string;
  className?: string;
  backdropClassName?: string;
  children: ReactNode;
}) {
  const box = useRef<HTMLDivElement>(null);
  // Taken while the dialog is first drawn, before a field inside it takes the focus.
  const [before] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));

  useEffect(() => {
    openDialogs += 1;
    setBackgroundInert(true);
    if (box.current && !box.current.contains(document.activeElement)) box.current.focus();
    return () => {
      openDialogs -= 1;
      if (openDialogs === 0) setBackgroundInert(false);
      if (before?.isConnected) before.focus();
    };
  }, [before]);

  const keepTabInside = (event: KeyboardEvent) => {
    if (event.key !== "Tab" || !box.current) return;
    const focusable = Array.from(box.current.querySelectorAll<HTMLElement>(FOCUSABLE));
    if (focusable.length === 0) {
      event.preventDefault();
      return;
    }
    const first = focusable[0];
    const last = focusable[focusable.length - 1];
    const at = document.activeElement;
    if (event.shiftKey && (at === first || at === box.current)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && at === last) {
      event.preventDefault();
      first.focus();
    }
  };

  return createPortal(
    <div
      className={cx("fixed inset-0 grid place-items-center", backdropClassName)}
      // A press on the backdrop leaves the focus where it is, inside the dialog.
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) event.preventDefault();
      }}
    >
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-label={label}
        tabIndex={-1}
        onKeyDown={keepTabInside}
        className={cx("outline-none", className)}
      >
        {children}
      </div>
    </div>,
    document.body,
  );
}
