import { useEffect, useRef } from 'react';

/**
 * The keys and focus of a modal while it is shown: Escape anywhere in the page
 * calls `onEscape`, and the button given the returned ref takes the focus on
 * opening.
 */
export function useModal(onEscape: () => void) {
  const focused = useRef<HTMLButtonElement>(null);
  const latest = useRef(onEscape);
  useEffect(() => {
    latest.current = onEscape;
  });
  useEffect(() => {
    focused.current?.focus();
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') latest.current();
    };
    window.addEventListener('keydown', key);
    return () => window.removeEventListener('keydown', key);
  }, []);
  return focused;
}
