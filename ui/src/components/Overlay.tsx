import { useRef, type ReactNode } from 'react';
import { useFocusTrap } from './useFocusTrap';

interface Props {
  className: string;
  label: string;
  onDismiss: () => void;
  children: ReactNode;
}

/**
 * The veil around a modal dialog: a click on the veil itself, outside the
 * dialog, dismisses it. The focus stays inside the dialog while it is shown.
 */
export function Overlay({ className, label, onDismiss, children }: Props) {
  const dialog = useRef<HTMLDivElement>(null);
  useFocusTrap(dialog);
  return (
    <div
      className="modal-overlay"
      role="presentation"
      onClick={(e) => {
        if (e.target === e.currentTarget) onDismiss();
      }}
    >
      <div ref={dialog} className={className} role="dialog" aria-modal="true" aria-label={label} tabIndex={-1}>
        {children}
      </div>
    </div>
  );
}
