import type { KeyboardEvent, MouseEvent } from 'react';

interface Props {
  label: string;
  onExpand: () => void;
}

/**
 * The view-larger control inside a card or cell. It stops its click and keys
 * there, so the card's own action (keep, select) and the page's keyboard do not
 * run as well.
 */
export function ExpandControl({ label, onExpand }: Props) {
  const click = (e: MouseEvent) => {
    e.stopPropagation();
    onExpand();
  };
  const key = (e: KeyboardEvent) => {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    e.stopPropagation();
    onExpand();
  };
  return (
    <span className="expand" role="button" tabIndex={0} aria-label={label} title={label} onClick={click} onKeyDown={key}>
      ⤢
    </span>
  );
}
