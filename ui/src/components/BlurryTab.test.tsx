import { act, fireEvent, render, screen } from '@testing-library/react';
import '../i18n';
import { BlurryTab } from './BlurryTab';
import { photo, scanResult } from '../testing/fixtures';
import { stubIntersectionObserver } from '../testing/intersection';

vi.mock('../shell', () => import('../test/fakeShell'));

// Scores 10, 20, ..., 60 and one photo without a score.
const view = scanResult(7, [], [...Array.from({ length: 6 }, (_, i) => photo(i)), photo(6, { blur: null })]);

function renderTab(over: Partial<Parameters<typeof BlurryTab>[0]> = {}) {
  const props = {
    view,
    threshold: 25,
    max: 66,
    median: 40,
    selected: new Set<number>() as ReadonlySet<number>,
    onThreshold: vi.fn(),
    onToggle: vi.fn(),
    onSelectAll: vi.fn(),
    onClear: vi.fn(),
    onTrashSelected: vi.fn(),
    onExpand: vi.fn(),
    ...over,
  };
  const r = render(<BlurryTab {...props} />);
  return { props, rerender: (o: Partial<typeof props>) => r.rerender(<BlurryTab {...props} {...o} />) };
}

const grids = () => [...document.querySelectorAll('.blur-grid')].map((g) => [...g.querySelectorAll('img')].map((i) => i.alt));

it('shows the blurry photos and the borderline ones above them, each cell with its score and meter', () => {
  const { props } = renderTab();
  expect(screen.getByText('2 blurry photos')).toBeInTheDocument();
  // Threshold 25: blurry below 25, borderline from 25 to below 62.5.
  expect(grids()).toEqual([
    ['img0.jpg', 'img1.jpg'],
    ['img2.jpg', 'img3.jpg', 'img4.jpg', 'img5.jpg'],
  ]);
  expect(screen.getByText('Just above the threshold, click to include')).toHaveClass('borderline-label');
  const cell = screen.getByTitle('img0.jpg, sharpness 10');
  expect(cell.querySelector('.meter i')).toHaveStyle({ width: '25%' });
  expect(screen.getByTitle('img5.jpg, sharpness 60').querySelector('.meter i')).toHaveStyle({ width: '100%' });
  fireEvent.click(cell);
  expect(props.onToggle).toHaveBeenCalledWith(0);
  fireEvent.click(screen.getAllByRole('button', { name: 'View larger' })[3]);
  expect(props.onExpand).toHaveBeenCalledWith([0, 1, 2, 3, 4, 5], 3);
  expect(props.onToggle).toHaveBeenCalledTimes(1);
  fireEvent.click(screen.getByRole('button', { name: 'Select all' }));
  expect(props.onSelectAll).toHaveBeenCalledWith([0, 1]);
  expect(screen.getByRole('slider')).toHaveAttribute('step', '1');
});

it('shows only the toolbar and the empty block at threshold 0', () => {
  renderTab({ threshold: 0 });
  expect(screen.getByRole('heading', { name: 'No photos below this threshold.' })).toBeInTheDocument();
  expect(screen.queryAllByRole('button')).toEqual([]);
});

it('disables select all and shows no blurry grid when only borderline photos remain', () => {
  renderTab({ threshold: 10 });
  expect(screen.getByRole('button', { name: 'Select all' })).toBeDisabled();
  expect(grids()).toEqual([['img0.jpg', 'img1.jpg']]);
  expect(document.querySelector('.blur-grid')).toHaveClass('borderline');
});

it('keeps a selection that the threshold hides, counting it on the move button', () => {
  const { props, rerender } = renderTab({ selected: new Set([4, 0]) });
  expect(screen.getByTitle('img0.jpg, sharpness 10')).toHaveClass('cell', 'sel');
  expect(screen.getByTitle('img0.jpg, sharpness 10').querySelector('.check')).toHaveTextContent('✓');
  rerender({ threshold: 5 });
  expect(screen.getByRole('button', { name: 'Move 2 photos to trash' })).toBeEnabled();
  rerender({ threshold: 0 });
  expect(screen.queryByRole('button', { name: /Move/ })).toBeNull();
  rerender({ threshold: 25 });
  fireEvent.click(screen.getByRole('button', { name: 'Clear selection' }));
  fireEvent.click(screen.getByRole('button', { name: 'Move 2 photos to trash' }));
  expect(props.onClear).toHaveBeenCalled();
  expect(props.onTrashSelected).toHaveBeenCalled();
});

it('draws every meter at 2 % while the median is 0, and steps the slider by the maximum', () => {
  renderTab({ median: 0, max: 1000 });
  const widths = [...document.querySelectorAll('.meter i')].map((i) => (i as HTMLElement).style.width);
  expect(new Set(widths)).toEqual(new Set(['2%']));
  expect(screen.getByRole('slider')).toHaveAttribute('step', '5');
  expect(screen.queryByRole('button', { name: 'Clear selection' })).toBeNull();
  expect(screen.getByRole('button', { name: 'Move 0 photos to trash' })).toBeDisabled();
});

it('renders long lists whole and in order, with viewer positions running on into the borderline grid', () => {
  // 300 photos scored 300 down to 1: at threshold 271, 270 are blurry and 12 borderline.
  const many = scanResult(300, [], Array.from({ length: 300 }, (_, i) => photo(i, { blur: 300 - i })));
  const { props, rerender } = renderTab({ view: many, threshold: 271, median: 150 });
  const names = grids();
  expect(names.map((g) => g.length)).toEqual([270, 12]);
  expect(names[0].slice(255, 258)).toEqual(['img44.jpg', 'img43.jpg', 'img42.jpg']);
  expect(names[1][0]).toBe('img29.jpg');
  const expands = document.querySelectorAll('.expand');
  fireEvent.click(expands[260]);
  fireEvent.click(expands[270]);
  expect(vi.mocked(props.onExpand).mock.calls.map(([list, at]) => [list.length, at, list[at]])).toEqual([
    [282, 260, 39],
    [282, 270, 29],
  ]);
  rerender({ threshold: 130 });
  expect(grids().map((g) => g.length)).toEqual([129, 12]);
  expect(grids()[0].at(-1)).toBe('img171.jpg');
});

describe('a long blurry list', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('shows its first cells at once, more as the end comes near, and the borderline ones only after all', () => {
    const io = stubIntersectionObserver();
    // 1,300 photos scored 1,300 down to 1: at threshold 1,201, 1,200 are blurry and 12 borderline.
    const many = scanResult(1300, [], Array.from({ length: 1300 }, (_, i) => photo(i, { blur: 1300 - i })));
    const { rerender } = renderTab({ view: many, threshold: 1201, median: 650 });
    expect(grids().map((g) => g.length)).toEqual([512]);
    expect(screen.queryByText('Just above the threshold, click to include')).toBeNull();
    act(() => io.report(true));
    expect(grids().map((g) => g.length)).toEqual([1024]);
    act(() => io.report(true));
    expect(grids().map((g) => g.length)).toEqual([1200, 12]);
    // A lower threshold cuts the list; the cells already shown stay in order.
    rerender({ threshold: 601 });
    expect(grids().map((g) => g.length)).toEqual([600, 12]);
    expect(grids()[0].at(-1)).toBe('img700.jpg');
  });
});
