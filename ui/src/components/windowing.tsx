import { useCallback, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { defaultRangeExtractor, useVirtualizer, useWindowVirtualizer, type Range, type VirtualItem, type Virtualizer } from '@tanstack/react-virtual';

// A library of thousands of photos cannot keep a card per photo on the page:
// every picture the web view has drawn stays decoded while its element lives.
// The long lists keep only what lies within half a screen of the view on
// either side; the rest is empty space of the same height, so the scroll bar
// and the places of things do not change.

/** How far beyond the view, in screens, items are still kept on the page: a picture kept is a picture decoded. */
const KEEP_SCREENS = 0.5;

/**
 * A list of at most this many pictures stays on the page whole: its pictures
 * fit in memory, and it moves nothing while it scrolls.
 */
export const WHOLE_LIST_PICTURES = 120;

/**
 * A card of a windowed list (a duplicate group, a trash batch) holding more
 * photos than about a screen of cells keeps only its rows near the view on the
 * page: a burst of shots or a large selection moved at once can hold hundreds.
 */
export const WHOLE_CARD_PHOTOS = 24;

/** Empty space that stands for items off the page. */
function Space({ height, grid }: { height: number; grid?: boolean }) {
  if (height <= 0) return null;
  return <div className="list-space" aria-hidden="true" style={grid ? { gridColumn: '1 / -1', height } : { height }} />;
}

/** Where the list starts in the content of its scroll element (the window's when none). */
function listTop(el: HTMLElement | null, scroller: HTMLElement | null): number {
  if (!el) return 0;
  if (scroller === null) return el.getBoundingClientRect().top + window.scrollY;
  if (scroller === el) return parseFloat(getComputedStyle(el).paddingTop) || 0;
  return el.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
}

const viewHeight = (scroller: HTMLElement | null) => (scroller === null ? window.innerHeight : scroller.clientHeight);

/**
 * Reads `read` after every render and on every resize of the window, and
 * renders again when what it reads has changed: the list's place and its rows'
 * sizes follow the layout around them without a render per scroll step.
 */
function useLayoutValue<T>(read: () => T, same: (a: T, b: T) => boolean, initial: T, onScroll = false): T {
  const [value, setValue] = useState(initial);
  const readRef = useRef(read);
  readRef.current = read;
  const update = useCallback(() => {
    const next = readRef.current();
    // `same` is a plain comparison given inline; only `read` carries state.
    setValue((prev) => (same(prev, next) ? prev : next));
  }, []);
  useLayoutEffect(update);
  useLayoutEffect(() => {
    window.addEventListener('resize', update);
    // Passive: a read of a laid-out page costs little, and the scroll never waits for it.
    if (onScroll) window.addEventListener('scroll', update, { passive: true });
    return () => {
      window.removeEventListener('resize', update);
      window.removeEventListener('scroll', update);
    };
  }, [update, onScroll]);
  return value;
}

// Items without height (no layout) give no range to keep around the view: then all of them are kept.
function overscanFor(scroller: HTMLElement | null, itemSize: number, count: number): number {
  if (itemSize <= 0) return Math.max(1, count);
  return Math.max(1, Math.ceil((viewHeight(scroller) * KEEP_SCREENS) / itemSize));
}

/** The virtualizer of the window, or of an element when one is given. */
function useListVirtualizer(options: {
  scroller: RefObject<HTMLElement | null> | null;
  count: number;
  estimateSize: (index: number) => number;
  scrollMargin: number;
  overscan: number;
  rangeExtractor?: (range: Range) => number[];
  measureElement?: (el: Element) => number;
  getItemKey?: (index: number) => string | number;
}): Virtualizer<Window, Element> | Virtualizer<HTMLElement, Element> {
  const { scroller, ...rest } = options;
  // One of the two hooks runs for the lifetime of a list: a list never moves
  // between the window and an element of its own.
  if (scroller === null) return useWindowVirtualizer(rest);
  return useVirtualizer({ ...rest, getScrollElement: () => scroller.current });
}

// ---------------------------------------------------------------------------
// A list of items of their own heights (the duplicates tab's groups).

interface ListOptions {
  count: number;
  /** The pictures of all items together: a list of few stays whole. */
  pictures: number;
  /** A first guess at an item's height, before it has been on the page. */
  estimateSize: (index: number) => number;
  /** An item that is always on the page (the keyboard cursor's group), or -1. */
  pinned: number;
  getItemKey: (index: number) => string | number;
}

// An item's height with its bottom margin: the space it takes in the flow.
function outerHeight(el: Element): number {
  const margin = parseFloat(getComputedStyle(el).marginBottom) || 0;
  return el.getBoundingClientRect().height + margin;
}

/**
 * Windows a list in the window's flow. Place `anchor` as an empty element right
 * before the items; render `items(render)`, whose items carry `data-index` and
 * `ref={measure}`.
 */
export function useWindowedList({ count, pictures, estimateSize, pinned, getItemKey }: ListOptions) {
  const anchor = useRef<HTMLDivElement>(null);
  const place = useLayoutValue(
    () => ({ top: listTop(anchor.current, null), laidOut: (anchor.current?.getBoundingClientRect().width ?? 1) > 0 }),
    (a, b) => Math.abs(a.top - b.top) < 1 && a.laidOut === b.laidOut,
    { top: 0, laidOut: true },
  );
  const top = place.top;
  // Without layout (a page that is not drawn) every item measures 0, and so
  // must every guess be, or the list would be put on the page a guess at a time.
  const guess = useCallback((index: number) => (place.laidOut ? estimateSize(index) : 0), [place.laidOut, estimateSize]);
  // A new function for a new pinned item: the virtualizer keeps its range until its extractor changes.
  const rangeExtractor = useCallback(
    (range: Range) => {
      const out = defaultRangeExtractor(range);
      if (pinned >= 0 && pinned < range.count && !out.includes(pinned)) {
        out.push(pinned);
        out.sort((a, b) => a - b);
      }
      return out;
    },
    [pinned],
  );
  const virtualizer = useListVirtualizer({
    scroller: null,
    count,
    estimateSize: guess,
    scrollMargin: top,
    overscan: pictures <= WHOLE_LIST_PICTURES ? Math.max(1, count) : overscanFor(null, guess(0), count),
    rangeExtractor,
    measureElement: outerHeight,
    getItemKey,
  });
  const measure = virtualizer.measureElement;
  useLayoutEffect(() => virtualizer.measure(), [virtualizer, guess]);

  /** The items on the page, with the space of those between and around them. */
  const items = (render: (index: number) => ReactNode): ReactNode[] => {
    const shown = virtualizer.getVirtualItems();
    const total = virtualizer.getTotalSize() + top;
    const out: ReactNode[] = [];
    let at = top;
    for (const item of shown) {
      if (item.start > at) out.push(<Space key={`space-${item.index}`} height={item.start - at} />);
      out.push(render(item.index));
      at = item.end;
    }
    if (total > at) out.push(<Space key="space-end" height={total - at} />);
    return out;
  };
  return { anchor, measure, items, virtualizer };
}

// ---------------------------------------------------------------------------
// A grid of cells of one size in rows (the blurry tab, the trash, the review).

interface GridMetrics {
  /** False until the grid has been on the page once. */
  known: boolean;
  columns: number;
  /** A row's height with the gap under it. */
  row: number;
  gap: number;
  top: number;
}

const sameMetrics = (a: GridMetrics, b: GridMetrics) =>
  a.known === b.known &&
  a.columns === b.columns && Math.abs(a.row - b.row) < 0.5 && a.gap === b.gap && Math.abs(a.top - b.top) < 1;

// The grid's own tracks say how many cells a row holds; the first cell on the
// page says how tall a row is. Without either (no layout yet) everything is one
// column of rows without height.
function readGrid(grid: HTMLElement | null, scroller: HTMLElement | null, aspect: number): GridMetrics {
  if (!grid) return UNKNOWN;
  const style = getComputedStyle(grid);
  const tracks = style.gridTemplateColumns.trim().split(/\s+/).filter((t) => t.endsWith('px'));
  const columns = Math.max(1, tracks.length);
  const gap = parseFloat(style.rowGap) || 0;
  const cell = grid.querySelector(':scope > :not(.list-space)');
  let height = cell ? cell.getBoundingClientRect().height : 0;
  if (height === 0 && tracks.length > 0) height = parseFloat(tracks[0]) / aspect;
  return { known: true, columns, row: height > 0 ? height + gap : 0, gap, top: listTop(grid, scroller) };
}

const UNKNOWN: GridMetrics = { known: false, columns: 1, row: 0, gap: 0, top: 0 };
// Cells put on the page before the grid's size is known: enough to fill a view.
const FIRST_CELLS = 48;

interface GridOptions {
  count: number;
  className: string;
  renderCell: (index: number) => ReactNode;
  /** The grid's own scroll element, when it scrolls by itself (the review grid); else the window. */
  scrollsItself?: boolean;
  /** A cell's width over its height, for the first guess at a row's height. */
  aspect?: number;
  /** A cell that is always on the page (the keyboard cursor's card), or -1. */
  pinned?: number;
  /** A grid of at most this many cells stays on the page whole. */
  whole?: number;
  /**
   * The grid lies inside a windowed list (a large duplicate group): its place
   * moves whenever the list above it learns its items' real heights, and it
   * renders only then, so it reads its place again as the window scrolls.
   */
  inList?: boolean;
}

/** A grid whose cells beyond a screen of the view are replaced by space. */
export function WindowedGrid({
  count,
  className,
  renderCell,
  scrollsItself = false,
  aspect = 4 / 3,
  pinned = -1,
  whole = WHOLE_LIST_PICTURES,
  inList = false,
}: GridOptions) {
  const grid = useRef<HTMLDivElement>(null);
  const scroller = scrollsItself ? grid : null;
  const metrics = useLayoutValue(
    () => readGrid(grid.current, scroller ? scroller.current : null, aspect),
    sameMetrics,
    UNKNOWN,
    inList,
  );
  const rows = Math.ceil(count / metrics.columns);
  const virtualizer = useListVirtualizer({
    scroller,
    count: rows,
    estimateSize: () => metrics.row,
    scrollMargin: metrics.top,
    overscan: overscanFor(scroller ? scroller.current : null, metrics.row, rows),
  });
  // A new row height or column count moves every row.
  useLayoutEffect(() => virtualizer.measure(), [virtualizer, metrics.row, metrics.columns]);

  const shown: VirtualItem[] = virtualizer.getVirtualItems();
  const first = shown.length > 0 && metrics.known && metrics.row > 0 && count > whole ? shown[0].index : 0;
  let last = shown.length > 0 ? shown[shown.length - 1].index : -1;
  if (count <= whole) last = rows - 1;
  else if (!metrics.known) last = Math.min(rows, FIRST_CELLS) - 1;
  // Rows without height (no layout) leave nothing to window: every cell is kept.
  else if (metrics.row === 0) last = rows - 1;
  // The rows on the page: the run about the view, and the pinned cell's row
  // wherever it lies, each a run of rows [from, to].
  const runs: [number, number][] = [[first, last]];
  const pinnedRow = pinned >= 0 && pinned < count ? Math.floor(pinned / metrics.columns) : -1;
  if (pinnedRow >= 0 && pinnedRow < first) runs.unshift([pinnedRow, pinnedRow]);
  else if (pinnedRow > last) runs.push([pinnedRow, pinnedRow]);
  // Space for the rows off the page: their heights and the gaps between them,
  // less the gap that the grid puts after the space itself.
  const space = (key: string, from: number, to: number) => (
    <Space key={key} height={(to - from) * metrics.row - metrics.gap} grid />
  );
  const content: ReactNode[] = [];
  let next = 0;
  for (const [from, to] of runs) {
    content.push(space(`space-${next}`, next, from));
    for (let i = from * metrics.columns; i < Math.min(count, (to + 1) * metrics.columns); i++) content.push(renderCell(i));
    next = to + 1;
  }
  content.push(space('space-end', next, rows));
  return (
    <div className={className} ref={grid}>
      {content}
    </div>
  );
}
