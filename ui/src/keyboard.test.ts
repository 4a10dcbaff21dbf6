import { cursorKey, focusHandlesKey, handlesKey, type Cursor } from './keyboard';
import type { PhotoGroup } from './types';

const group = (n: number): PhotoGroup => ({ indices: Array.from({ length: n }, (_, i) => i), suggested: 0, kind: 'exact', similarity: 100 });
// Three groups of 2, 3 and 2 photos.
const groups = [group(2), group(3), group(2)];

describe('cursorKey', () => {
  it.each<[string, Cursor | null, unknown]>([
    ['ArrowRight', null, { kind: 'move', cursor: { group: 0, pos: 1 } }],
    ['ArrowRight', { group: 1, pos: 2 }, { kind: 'move', cursor: { group: 1, pos: 2 } }],
    ['ArrowLeft', { group: 1, pos: 2 }, { kind: 'move', cursor: { group: 1, pos: 1 } }],
    ['ArrowLeft', { group: 1, pos: 0 }, { kind: 'move', cursor: { group: 1, pos: 0 } }],
    ['ArrowDown', { group: 0, pos: 1 }, { kind: 'move', cursor: { group: 1, pos: 0 } }],
    ['ArrowDown', { group: 2, pos: 1 }, { kind: 'move', cursor: { group: 2, pos: 0 } }],
    ['ArrowUp', { group: 2, pos: 1 }, { kind: 'move', cursor: { group: 1, pos: 0 } }],
    ['ArrowUp', { group: 0, pos: 1 }, { kind: 'move', cursor: { group: 0, pos: 0 } }],
    ['Enter', null, { kind: 'keep', cursor: { group: 0, pos: 0 } }],
    [' ', { group: 1, pos: 2 }, { kind: 'keep', cursor: { group: 1, pos: 2 } }],
    ['t', { group: 2, pos: 1 }, { kind: 'trash', cursor: { group: 2, pos: 1 } }],
    ['T', null, { kind: 'trash', cursor: { group: 0, pos: 0 } }],
    ['Escape', { group: 1, pos: 1 }, { kind: 'move', cursor: null }],
    ['x', { group: 1, pos: 1 }, { kind: 'none' }],
    // A cursor left behind by a regroup is brought into range before the key acts.
    ['Enter', { group: 7, pos: 4 }, { kind: 'keep', cursor: { group: 2, pos: 1 } }],
    ['t', { group: 1, pos: 9 }, { kind: 'trash', cursor: { group: 1, pos: 2 } }],
    ['ArrowLeft', { group: 0, pos: 5 }, { kind: 'move', cursor: { group: 0, pos: 0 } }],
    ['ArrowDown', { group: 5, pos: 0 }, { kind: 'move', cursor: { group: 2, pos: 0 } }],
  ])('%j from %j', (key, cursor, action) => {
    expect(cursorKey(key, cursor, groups)).toEqual(action);
  });

  it('does nothing without groups', () => {
    expect(cursorKey('Enter', null, [])).toEqual({ kind: 'none' });
  });

  it('suppresses the default of the arrows, Enter, Space and t only', () => {
    expect(['ArrowUp', 'Enter', ' ', 't', 'T'].every(handlesKey)).toBe(true);
    expect(['Escape', 'a', 'Tab'].some(handlesKey)).toBe(false);
  });
});

describe('focusHandlesKey', () => {
  const make = (html: string) => {
    const holder = document.createElement('div');
    holder.innerHTML = html;
    return holder.firstElementChild;
  };
  const KEYS = ['Enter', ' ', 'ArrowDown', 't', 'Escape'];
  it.each<[string, string[]]>([
    ['<input type="range">', KEYS],
    ['<input type="text">', KEYS],
    ['<textarea></textarea>', KEYS],
    ['<select><option>a</option></select>', KEYS],
    ['<button>Move</button>', ['Enter', ' ']],
    ['<a href="#x">link</a>', ['Enter', ' ']],
    ['<span role="button" tabindex="0">⤢</span>', ['Enter', ' ']],
    ['<a>no link</a>', []],
    ['<div tabindex="0"></div>', []],
  ])('%s takes %j', (html, taken) => {
    const el = make(html);
    expect(KEYS.filter((k) => focusHandlesKey(el, k))).toEqual(taken);
  });

  it('leaves every key to the tab when nothing has the focus', () => {
    expect(KEYS.filter((k) => focusHandlesKey(null, k))).toEqual([]);
  });
});
