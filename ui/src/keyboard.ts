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
