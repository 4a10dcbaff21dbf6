import { act, render } from '@testing-library/react';
import type { ReactElement } from 'react';
import '../i18n';
import { BlurryTab } from './BlurryTab';
import { ConfirmMoveModal } from './ConfirmMoveModal';
import { TrashView } from './TrashView';
import { batch, photo, scanResult } from '../testing/fixtures';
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

const cases: Case[] = [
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
      height: (el) => (el.matches('.cell, .review-cell') ? CELL : el.matches('.review-grid') ? 600 : undefined),
      grid: (el) => (el.matches(grid) ? { columns: COLUMNS, width: 100, gap: GAP } : undefined),
    });
  });
  afterEach(() => {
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
