import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { cx } from "./cx";

const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]), textarea:not([disabled]), select:not([disabled]), [tabindex]:not([tabindex="-1"])';

// The dialogs open at once, the newest last: each makes the rest of the window inert while it is
// open, and Escape closes only the newest.
const openDialogs: object[] = [];

function setBackgroundInert(inert: boolean) {
  const root = document.getElementById("root");
  if (root) root.inert = inert;
}

/**
 * A modal dialog over the whole window: the rest of the window cannot be reached by pointer,
 * keyboard or assistive technology while it is open, Tab stays inside it, Escape closes it as its
 * close button does (`onClose`), and the focus returns to where it was when it closes. It is drawn
 * outside the page's own tree, so nothing the page animates moves it.
 */
export function ModalDialog({
  labelledBy,
  label,
  onClose,
  className,
  backdropClassName,
  children,
}: {
  labelledBy?: string;
  label?: string;
  onClose: () => void;
  className?: string;
  backdropClassName?: string;
  children: ReactNode;
}) {
  const box = useRef<HTMLDivElement>(null);
  // Taken while the dialog is first drawn, before a field inside it takes the focus.
  const [before] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));
  // The latest close action, so the key listener need not be replaced on every draw.
  const close = useRef(onClose);
  useEffect(() => {
    close.current = onClose;
  });

  useEffect(() => {
    const token = {};
    openDialogs.push(token);
    setBackgroundInert(true);
    if (box.current && !box.current.contains(document.activeElement)) box.current.focus();
    // On the document rather than the box: the focus may have left the box for the page's body
    // (a control inside it that went away), and Escape must still close the dialog.
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key !== "Escape" || openDialogs[openDialogs.length - 1] !== token) return;
      event.preventDefault();
      event.stopPropagation();
      close.current();
    };
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("keydown", onKey);
      openDialogs.splice(openDialogs.indexOf(token), 1);
      if (openDialogs.length === 0) setBackgroundInert(false);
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
