import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import '../i18n';
import { DuplicatesTab } from './DuplicatesTab';
import { group, photo, scanResult } from '../testing/fixtures';
import type { ScanResult } from '../types';
import { stubIntersectionObserver } from '../testing/intersection';
import { scrollWindowTo, stubGroupCardHeights } from '../testing/layout';

vi.mock('../shell', () => import('../test/fakeShell'));

function renderTab(view: ScanResult, over: Partial<Parameters<typeof DuplicatesTab>[0]> = {}) {
  const props = {
    view,
    kept: view.groups.map((g) => g.suggested),
    simThreshold: 6,
    cursor: null,
    onKeep: vi.fn(),
    onSimThreshold: vi.fn(),
    onTrashGroup: vi.fn(),
    onExpand: vi.fn(),
    ...over,
  };
  render(<DuplicatesTab {...props} />);
  return props;
}

const photos = [
  photo(0, { kind: 'NEF', taken: Date.UTC(2024, 2, 5, 12) / 1000 }),
  photo(1, { width: 0, height: 0 }),
  photo(2),
  photo(3),
];
const view = scanResult(4, [group([0, 1], { suggested: 1 }), group([2, 3], { kind: 'similar', similarity: 90 })], photos);

it('labels the groups and reads out the threshold as the slider shows it', () => {
  const props = renderTab(view);
  expect(screen.getByText('~91 %')).toBeInTheDocument();
  expect(screen.getByText('Group 1 of 2 · exact duplicates')).toBeInTheDocument();
  expect(screen.getByText('Group 2 of 2 · similar · ~90%')).toBeInTheDocument();
  fireEvent.change(screen.getByRole('slider'), { target: { value: '12' } });
  expect(props.onSimThreshold).toHaveBeenCalledWith(12);
});

it('shows each photo with its kind or size, date and bytes, and marks the kept one', () => {
  renderTab(view);
  const cards = [...document.querySelectorAll('.photo-card')];
  const metas = cards.map((c) => [...c.querySelectorAll('.meta')].map((m) => m.textContent));
  expect(metas.slice(0, 3)).toEqual([
    ['img0.jpgNEF', 'Mar 5, 20241 kB'],
    ['img1.jpg', '2 kB'],
    ['img2.jpg4000 × 3000', '3 kB'],
  ]);
  expect(cards.map((c) => c.classList.contains('keep'))).toEqual([false, true, true, false]);
  expect(within(cards[1] as HTMLElement).getByText('Kept')).toHaveClass('badge');
  const img = cards[0].querySelector('img')!;
  expect(img).toHaveAttribute('loading', 'lazy');
  expect(img).toHaveAttribute('decoding', 'sync');
  expect(img).toHaveAttribute('src', 'asset://localhost/%2Fphotos%2Fimg0.jpg?card');
});

it('keeps on a card click, expands without keeping, and offers all but one photo', () => {
  const props = renderTab(view);
  const cards = document.querySelectorAll('.photo-card');
  fireEvent.click(cards[3]);
  expect(props.onKeep).toHaveBeenCalledWith(1, 1);
  const expand = within(cards[2] as HTMLElement).getByRole('button', { name: 'View larger' });
  fireEvent.click(expand);
  expect(fireEvent.keyDown(expand, { key: 'Enter' })).toBe(false);
  expect(vi.mocked(props.onExpand).mock.calls).toEqual([
    [1, 0],
    [1, 0],
  ]);
  expect(props.onKeep).toHaveBeenCalledTimes(1);
  fireEvent.click(screen.getAllByRole('button', { name: 'Move 1 photo to trash' })[1]);
  expect(props.onTrashGroup).toHaveBeenCalledWith(1);
});

it('marks the cursor on one card only', () => {
  renderTab(view, { cursor: { group: 1, pos: 0 } });
  const marked = document.querySelectorAll('[data-cursor]');
  expect(marked).toHaveLength(1);
  expect(marked[0]).toHaveAttribute('data-cursor', 'true');
  expect(marked[0]).toHaveClass('photo-card', 'cursor');
  expect(marked[0].querySelector('.name')).toHaveTextContent('img2.jpg');
});

it('says so when there are no groups', () => {
  renderTab(scanResult(1, []));
  expect(screen.getByRole('heading', { name: 'No duplicates.' })).toBeInTheDocument();
  expect(screen.getByText('Tavrek checked 1 photo in this folder: nothing matches at this threshold.')).toBeInTheDocument();
  expect(document.querySelector('.group-card')).toBeNull();
});

describe('a long result', () => {
  let io: ReturnType<typeof stubIntersectionObserver>;
  beforeEach(() => {
    io = stubIntersectionObserver();
  });
  afterEach(() => vi.unstubAllGlobals());

  const many = scanResult(
    600,
    Array.from({ length: 300 }, (_, g) => group([2 * g, 2 * g + 1])),
    Array.from({ length: 600 }, (_, i) => photo(i)),
  );
  const cards = () => document.querySelectorAll('.group-card').length;

  it('shows the first groups at once and more as the end comes near, up to all of them', () => {
    renderTab(many);
    expect(cards()).toBe(12);
    act(() => io.report(false));
    expect(cards()).toBe(12);
    for (let step = 0; step < 12; step++) act(() => io.report(true));
    expect(cards()).toBe(300);
    expect(document.querySelector('.list-more')).toBeNull();
  });

  it('always has the keyboard cursor group on the page', () => {
    renderTab(many, { cursor: { group: 200, pos: 1 } });
    expect(document.querySelector('.group-card[data-group="200"]')).not.toBeNull();
  });
});

describe('a long result in a window', () => {
  // 300 groups of 400 px in a window of 768 px: a screen holds two of them.
  const CARD = 400;
  stubGroupCardHeights(CARD);

  const many = scanResult(
    600,
    Array.from({ length: 300 }, (_, g) => group([2 * g, 2 * g + 1])),
    Array.from({ length: 600 }, (_, i) => photo(i)),
  );
  const onPage = () => [...document.querySelectorAll('.group-card')].map((c) => Number(c.getAttribute('data-group')));
  const spaces = () => [...document.querySelectorAll<HTMLElement>('.list-space')].map((s) => s.style.height);

  it('keeps only the groups near the view on the page, and space of their height for the rest', () => {
    renderTab(many);
    const shown = onPage();
    expect(shown[0]).toBe(0);
    expect(shown.length).toBeGreaterThanOrEqual(2);
    expect(shown.length).toBeLessThanOrEqual(8);
    expect(document.querySelectorAll('.photo-card')).toHaveLength(2 * shown.length);
    // Groups never on the page take the guessed height of a card; close to the real one.
    const perGroup = (space: string, groups: number) => parseFloat(space) / groups / CARD;
    const [rest] = spaces();
    expect(spaces()).toHaveLength(1);
    expect(perGroup(rest, 300 - shown.length)).toBeCloseTo(1, 1);

    act(() => scrollWindowTo(200 * CARD));
    // About group 200 (the groups above it have their guessed heights).
    const later = onPage();
    expect(later[0]).toBeGreaterThan(190);
    expect(later[later.length - 1]).toBeLessThan(215);
    expect(later).toEqual(Array.from({ length: later.length }, (_, i) => later[0] + i));
    expect(later.length).toBeLessThanOrEqual(8);
    // The space before them stands for every group above, the space after for every one below.
    const [above, below] = spaces();
    expect(spaces()).toHaveLength(2);
    expect(perGroup(above, later[0])).toBeCloseTo(1, 1);
    expect(perGroup(below, 299 - later[later.length - 1])).toBeCloseTo(1, 1);
  });

  it('puts the keyboard cursor group on the page wherever the view is', () => {
    const props = renderTab(many);
    expect(onPage()).not.toContain(250);
    cleanup();
    renderTab(many, { ...props, cursor: { group: 250, pos: 1 } });
    const marked = document.querySelector('[data-cursor="true"]');
    expect(marked?.closest('.group-card')).toHaveAttribute('data-group', '250');
    expect(onPage()).toContain(0);
  });
});
