import { act, cleanup, render } from '@testing-library/react';
import type { ReactElement } from 'react';
import '../i18n';
import { BlurryTab } from './BlurryTab';
import { ConfirmMoveModal } from './ConfirmMoveModal';
import { DuplicatesTab } from './DuplicatesTab';
import { TrashView } from './TrashView';
import { batch, group, photo, scanResult } from '../testing/fixtures';
import type { Cursor } from '../keyboard';
import { scrollWindowTo, stubLayout } from '../testing/layout';

vi.mock('../shell', () => import('../test/fakeShell'));

// 2,000 cells in four columns, rows of 75 px with a gap of 10 px: the window
// (768 px high) shows about nine rows, the review grid (600 px) about seven.
const N = 2000;
const COLUMNS = 4;
const CELL = 75;
const GAP = 10;
const ROW = CELL + GAP;
const photos = Array.from({ length: N }, (_, i) => photo(i));
const noop = () => {};

interface Case {
  name: string;
  grid: string;
  ui: () => ReactElement;
  /** Scrolls the list's own scroll element, or the window. */
  scrollTo: (y: number) => void;
}

const scrollGrid = (selector: string) => (y: number) => {
  const el = document.querySelector(selector)!;
  Object.defineProperty(el, 'scrollTop', { value: y, configurable: true });
  el.dispatchEvent(new Event('scroll'));
};

// One duplicate group of every photo, as a long burst of shots makes.
const burst = scanResult(N, [group(Array.from({ length: N }, (_, i) => i), { kind: 'similar', similarity: 90 })], photos);
const duplicatesTab = (cursor: Cursor | null = null) => (
  <DuplicatesTab
    view={burst}
    kept={[0]}
    simThreshold={6}
    cursor={cursor}
    onKeep={noop}
    onSimThreshold={noop}
    onTrashGroup={noop}
    onExpand={noop}
  />
);

const cases: Case[] = [
  {
    name: 'a large duplicate group',
    grid: '.group-grid',
    ui: () => duplicatesTab(),
    scrollTo: scrollWindowTo,
  },
  {
    name: 'the blurry tab',
    grid: '.blur-grid',
    ui: () => (
      <BlurryTab
        view={scanResult(N, [], photos)}
        threshold={1e9}
        max={100}
        median={50}
        selected={new Set()}
        onThreshold={noop}
        onToggle={noop}
        onSelectAll={noop}
        onClear={noop}
        onTrashSelected={noop}
        onExpand={noop}
      />
    ),
    scrollTo: scrollWindowTo,
  },
  {
    name: 'the trash view',
    grid: '.blur-grid',
    ui: () => <TrashView batches={[batch('1712345678901', N)]} onRestore={noop} onEmpty={noop} onBack={noop} />,
    scrollTo: scrollWindowTo,
  },
  {
    name: 'the move review',
    grid: '.review-grid',
    ui: () => <ConfirmMoveModal photos={photos} onCancel={noop} onConfirm={noop} />,
    scrollTo: scrollGrid('.review-grid'),
  },
];

describe.each(cases)('$name in a window', ({ grid, ui, scrollTo }) => {
  let restore: () => void;
  beforeEach(() => {
    restore = stubLayout({
      height: (el) => (el.matches('.cell, .review-cell, .photo-card') ? CELL : el.matches('.review-grid') ? 600 : undefined),
      grid: (el) => (el.matches(grid) ? { columns: COLUMNS, width: 100, gap: GAP } : undefined),
    });
  });
  afterEach(() => {
    // Off the page first: a list left on it would lay every item out anew once
    // the layout is gone, which is slow on a busy machine.
    cleanup();
    restore();
    scrollWindowTo(0);
  });

  // The photos on the page, by their number, and the heights of the spaces.
  const shown = () =>
    [...document.querySelectorAll<HTMLImageElement>(`${grid} img`)].map((img) => Number(/(\d+)\.jpg$/.exec(img.alt)![1]));
  const spaces = () => [...document.querySelectorAll<HTMLElement>(`${grid} > .list-space`)].map((s) => parseFloat(s.style.height));

  it('keeps only the rows near the view, in space of their height for the rest', () => {
    render(ui());
    const first = shown();
    expect(first[0]).toBe(0);
    expect(first.length % COLUMNS).toBe(0);
    expect(first.length).toBeLessThanOrEqual(30 * COLUMNS);
    expect(first).toEqual(Array.from({ length: first.length }, (_, i) => i));
    const rows = N / COLUMNS - first.length / COLUMNS;
    expect(spaces()).toEqual([rows * ROW - GAP]);

    act(() => scrollTo(250 * ROW));
    const middle = shown();
    expect(middle).toContain(250 * COLUMNS);
    expect(middle).not.toContain(0);
    expect(middle).not.toContain(N - 1);
    expect(middle.length).toBeLessThanOrEqual(30 * COLUMNS);
    const before = middle[0] / COLUMNS;
    const after = N / COLUMNS - before - middle.length / COLUMNS;
    expect(spaces()).toEqual([before * ROW - GAP, after * ROW - GAP]);
  });
});

describe('the keyboard cursor in a large duplicate group', () => {
  let restore: () => void;
  beforeEach(() => {
    restore = stubLayout({
      height: (el) => (el.matches('.photo-card') ? CELL : undefined),
      grid: (el) => (el.matches('.group-grid') ? { columns: COLUMNS, width: 100, gap: GAP } : undefined),
    });
  });
  afterEach(() => {
    // Off the page first: a list left on it would lay every item out anew once
    // the layout is gone, which is slow on a busy machine.
    cleanup();
    restore();
    scrollWindowTo(0);
  });

  const shown = () => [...document.querySelectorAll<HTMLImageElement>('.group-grid img')].map((img) => Number(/(\d+)\.jpg$/.exec(img.alt)![1]));
  const spaces = () => [...document.querySelectorAll<HTMLElement>('.group-grid > .list-space')].map((s) => parseFloat(s.style.height));

  it('keeps the row of the cursor’s card on the page wherever the view is, with space of their height around it', () => {
    const pos = 1802;
    const { rerender } = render(duplicatesTab({ group: 0, pos }));
    const marked = document.querySelector('[data-cursor="true"] img') as HTMLImageElement;
    expect(marked.alt).toBe(`img${pos}.jpg`);
    const onPage = shown();
    expect(onPage[0]).toBe(0);
    expect(onPage.length).toBeLessThanOrEqual(30 * COLUMNS + COLUMNS);
    // The run about the view, then the cursor's whole row.
    const row = Math.floor(pos / COLUMNS);
    expect(onPage.slice(-COLUMNS)).toEqual([0, 1, 2, 3].map((c) => row * COLUMNS + c));
    const near = (onPage.length - COLUMNS) / COLUMNS;
    expect(spaces()).toEqual([(row - near) * ROW - GAP, (N / COLUMNS - row - 1) * ROW - GAP]);

    // Once the view is there, the cursor's row is one of the rows about it.
    act(() => scrollWindowTo(row * ROW));
    rerender(duplicatesTab({ group: 0, pos }));
    const there = shown();
    expect(there).toContain(pos);
    expect(there).not.toContain(0);
    expect(spaces()).toHaveLength(2);
    // And a cursor back at the start brings the first row in front of the run.
    rerender(duplicatesTab({ group: 0, pos: 1 }));
    const back = shown();
    expect(back.slice(0, COLUMNS)).toEqual([0, 1, 2, 3]);
    expect(back).toContain(pos);
    expect(document.querySelector('[data-cursor="true"] img')).toHaveAttribute('alt', 'img1.jpg');
  });
});
