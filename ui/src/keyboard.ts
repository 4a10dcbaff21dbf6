// The duplicates tab's keyboard cursor, as a pure step from one key press.
import type { PhotoGroup } from './types';

export interface Cursor {
  group: number;
  pos: number;
}

export type KeyAction =
  | { kind: 'none' }
  | { kind: 'move'; cursor: Cursor | null }
  | { kind: 'keep'; cursor: Cursor }
  | { kind: 'trash'; cursor: Cursor };

/** Keys whose browser default is suppressed. */
export function handlesKey(key: string): boolean {
  return ['ArrowRight', 'ArrowLeft', 'ArrowDown', 'ArrowUp', 'Enter', ' ', 't', 'T'].includes(key);
}

// Controls that take these keys themselves, and which keys: a text field, a
// slider or a select takes them all (arrows, letters, Enter, Space); a button,
// a link or the view-larger control takes Enter and Space, which press it.
const TAKES_ALL = new Set(['INPUT', 'TEXTAREA', 'SELECT']);
const PRESSED_BY = new Set(['Enter', ' ']);

/** True when the focused element handles `key` itself, so the tab's keys leave it alone. */
export function focusHandlesKey(focused: Element | null, key: string): boolean {
  if (!focused) return false;
  if (TAKES_ALL.has(focused.tagName)) return true;
  const pressable =
    focused.tagName === 'BUTTON' || (focused.tagName === 'A' && focused.hasAttribute('href')) || focused.getAttribute('role') === 'button';
  return pressable && PRESSED_BY.has(key);
}

// The groups change under the cursor (a move, an undo, a new threshold), so a
// stored cursor may name a group or position that no longer exists. It is first
// brought back into range: the last group at most, and that group's last photo
// at most. Every key then starts from a photo that exists, so Enter, Space and t
// always act on something shown.
function current(cursor: Cursor | null, groups: readonly PhotoGroup[]): Cursor {
  const c = cursor ?? { group: 0, pos: 0 };
  const group = Math.min(Math.max(c.group, 0), groups.length - 1);
  const pos = Math.min(Math.max(c.pos, 0), groups[group].indices.length - 1);
  return { group, pos };
}

/** What a key press does to the cursor, given the current groups (at least one). */
export function cursorKey(key: string, cursor: Cursor | null, groups: readonly PhotoGroup[]): KeyAction {
  if (groups.length === 0) return { kind: 'none' };
  const c = current(cursor, groups);
  const n = groups[c.group].indices.length;
  const g = groups.length;
  switch (key) {
    case 'ArrowRight':
      return { kind: 'move', cursor: { group: c.group, pos: Math.min(c.pos + 1, n - 1) } };
    case 'ArrowLeft':
      return { kind: 'move', cursor: { group: c.group, pos: Math.max(c.pos - 1, 0) } };
    case 'ArrowDown':
      return { kind: 'move', cursor: { group: Math.min(c.group + 1, g - 1), pos: 0 } };
    case 'ArrowUp':
      return { kind: 'move', cursor: { group: Math.max(c.group - 1, 0), pos: 0 } };
    case 'Enter':
    case ' ':
      return { kind: 'keep', cursor: c };
    case 't':
    case 'T':
      return { kind: 'trash', cursor: c };
    case 'Escape':
      return { kind: 'move', cursor: null };
    default:
      return { kind: 'none' };
  }
}
