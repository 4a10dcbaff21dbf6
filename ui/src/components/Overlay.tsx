import type { ReactNode } from 'react';

interface Props {
  className: string;
  label: string;
  onDismiss: () => void;
  children: ReactNode;
}

/** The veil around a modal dialog: a click on the veil itself, outside the dialog, dismisses it. */
export function Overlay({ className, label, onDismiss, children }: Props) {
  return (
    <div
      className="modal-overlay"
      role="presentation"
      onClick={(e) => {
        if (e.target === e.currentTarget) onDismiss();
      }}
    >
      <div className={className} role="dialog" aria-modal="true" aria-label={label}>
        {children}
      </div>
    </div>
  );
}
