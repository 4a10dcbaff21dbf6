import type { ReactNode } from 'react';
import { createPortal } from 'react-dom';

/**
 * The layer the viewer, the modals and the undo toast are drawn in: an element
 * of the document beside the page, out of its flow (`#overlays`). A dialog
 * added inside the page's own flex container made the web view lay out all of
 * the page again before the dialog's first frame (some 10 ms at a few hundred
 * cells); added here, only the dialog is laid out. Without that element they
 * are drawn at the end of the body, as before.
 */
export function OverlayLayer({ children }: { children: ReactNode }) {
  return createPortal(children, document.getElementById('overlays') ?? document.body);
}
