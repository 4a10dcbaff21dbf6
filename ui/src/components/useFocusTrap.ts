import { useEffect, useState, type RefObject } from 'react';

// What Tab stops on. The page behind an open dialog is inert, but the web view
// would still let Tab run out of the dialog's last control into the window's
// chrome and back in at the top of the document, so Tab is stepped by hand.
const CANDIDATES = 'button, [href], input, select, textarea, [tabindex]';

/** The controls inside `root` that Tab stops on, in document order. */
export function tabStops(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(CANDIDATES)].filter(
    (el) => el.tabIndex >= 0 && !(el as HTMLButtonElement).disabled && el.closest('[hidden], [inert]') === null,
  );
}

/**
 * Keeps the focus inside a dialog while it is shown: the dialog's root (which
 * needs a tab index of -1) takes the focus on opening unless a control inside it
 * already has it, Tab and Shift+Tab cycle through the dialog's controls, and on
 * closing the focus goes back to the control that had it when the dialog opened.
 */
export function useFocusTrap(root: RefObject<HTMLElement | null>) {
  // Read during the first render, before the commit that makes the page behind
  // inert: by the time an effect runs, the web view may have moved the focus
  // off the opener already.
  const [opener] = useState(() => document.activeElement);

  useEffect(() => {
    const node = root.current;
    if (!node) return;
    if (!node.contains(document.activeElement)) node.focus({ preventScroll: true });

    const key = (e: KeyboardEvent) => {
      if (e.key !== 'Tab' || e.defaultPrevented) return;
      const focused = document.activeElement;
      // Another dialog on top, holding the focus, steps its own Tab.
      if (focused && !node.contains(focused) && focused.closest('[role="dialog"]')) return;
      e.preventDefault();
      const stops = tabStops(node);
      if (stops.length === 0) {
        node.focus({ preventScroll: true });
        return;
      }
      const at = stops.indexOf(focused as HTMLElement);
      const by = e.shiftKey ? -1 : 1;
      const next = at < 0 ? (e.shiftKey ? stops.length - 1 : 0) : (at + by + stops.length) % stops.length;
      stops[next].focus();
    };
    window.addEventListener('keydown', key);
    return () => {
      window.removeEventListener('keydown', key);
      // The dialog is gone from the document by now. The focus goes back unless
      // something else has taken it meanwhile, or the opener went with a re-render.
      const now = document.activeElement;
      const lost = now === null || now === document.body || node.contains(now);
      if (lost && opener instanceof HTMLElement && opener !== document.body && opener.isConnected) {
        opener.focus({ preventScroll: true });
      }
    };
  }, [root, opener]);
}
