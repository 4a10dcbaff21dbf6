import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import '../i18n';
import { TrashView } from './TrashView';
import { formatDateTime } from '../format';
import { batch } from '../testing/fixtures';
import { scrollWindowTo, stubLayout } from '../testing/layout';

vi.mock('../shell', () => import('../test/fakeShell'));

it('shows each batch with its time, count and size, its photos, and puts it back', () => {
  const onRestore = vi.fn();
  const onEmpty = vi.fn();
  render(<TrashView batches={[batch('1712345678901', 2), batch('not-a-number', 1)]} onRestore={onRestore} onEmpty={onEmpty} onBack={vi.fn()} />);
  expect(screen.getByText('3 photos in the trash · 300 byte')).toBeInTheDocument();
  const labels = [...document.querySelectorAll('.group-label')].map((l) => l.textContent);
  expect(labels).toEqual([
    `${formatDateTime(1712345678901, 'en')} · 2 photos · 200 byte`,
    `${formatDateTime(0, 'en')} · 1 photo · 100 byte`,
  ]);
  const cell = screen.getByTitle('/photos/not-a-number-0.jpg');
  expect(cell).toHaveClass('cell');
  expect(cell.querySelector('.score')).toHaveTextContent('not-a-number-0.jpg');
  expect(cell.querySelector('img')).toHaveAttribute('src', 'asset://localhost/%2Ftrash%2Fnot-a-number%2F0.jpg?card');
  fireEvent.click(screen.getAllByRole('button', { name: 'Put back' })[1]);
  expect(onRestore).toHaveBeenCalledWith('not-a-number');
  fireEvent.click(screen.getByRole('button', { name: 'Empty the trash' }));
  expect(onEmpty).toHaveBeenCalled();
});

it('shows the empty trash, without an empty button, when no batch holds a photo', () => {
  const onBack = vi.fn();
  render(<TrashView batches={[batch('1', 0)]} onRestore={vi.fn()} onEmpty={vi.fn()} onBack={onBack} />);
  expect(screen.getAllByText('The trash is empty.')).toHaveLength(2);
  expect(screen.getByText('Photos you move here stay recoverable until you empty it.')).toBeInTheDocument();
  expect(screen.queryByRole('button', { name: 'Empty the trash' })).toBeNull();
  expect(document.querySelector('.group-card')).toBeNull();
  fireEvent.click(screen.getByRole('button', { name: 'Back to results' }));
  expect(onBack).toHaveBeenCalled();
});

describe('a trash of many batches in a window', () => {
  // 1,000 batches of two photos, each card 280 px high in a window of 768 px:
  // a screen holds about three of them.
  const CARD = 280;
  const N = 1000;
  const many = Array.from({ length: N }, (_, i) => batch(String(1712345678901 - i), 2));
  let restore: () => void;
  beforeEach(() => {
    restore = stubLayout({ height: (el) => (el.classList.contains('group-card') ? CARD : undefined) });
  });
  afterEach(() => {
    // Off the page first: a list left on it would lay every item out anew once
    // the layout is gone, which is slow on a busy machine.
    cleanup();
    restore();
    scrollWindowTo(0);
  });

  const onPage = () => [...document.querySelectorAll('.group-card')].map((c) => many.findIndex((b) => c.textContent!.includes(b.photos[0].name)));
  const spaces = () => [...document.querySelectorAll<HTMLElement>('main > .list-space')].map((s) => parseFloat(s.style.height));
  // A space of n batches is about n cards high: those never on the page have a guessed height.
  const perBatch = (space: number, batches: number) => space / batches / CARD;

  it('keeps only the batches near the view on the page, each whole, with space of their height for the rest', () => {
    render(<TrashView batches={many} onRestore={vi.fn()} onEmpty={vi.fn()} onBack={vi.fn()} />);
    const shown = onPage();
    expect(shown[0]).toBe(0);
    expect(shown).toEqual(Array.from({ length: shown.length }, (_, i) => i));
    expect(shown.length).toBeGreaterThanOrEqual(3);
    expect(shown.length).toBeLessThanOrEqual(10);
    expect(document.querySelectorAll('.cell img')).toHaveLength(2 * shown.length);
    expect(screen.getAllByRole('button', { name: 'Put back' })).toHaveLength(shown.length);
    const [rest] = spaces();
    expect(spaces()).toHaveLength(1);
    expect(perBatch(rest, N - shown.length)).toBeGreaterThan(0.9);
    expect(perBatch(rest, N - shown.length)).toBeLessThan(1.1);

    act(() => scrollWindowTo(600 * CARD));
    const later = onPage();
    expect(later[0]).toBeGreaterThan(550);
    expect(later[later.length - 1]).toBeLessThan(650);
    expect(later).toEqual(Array.from({ length: later.length }, (_, i) => later[0] + i));
    expect(later.length).toBeLessThanOrEqual(10);
    expect(document.querySelectorAll('.cell img')).toHaveLength(2 * later.length);
    const [above, below] = spaces();
    expect(spaces()).toHaveLength(2);
    expect(perBatch(above, later[0])).toBeGreaterThan(0.9);
    expect(perBatch(above, later[0])).toBeLessThan(1.1);
    expect(perBatch(below, N - 1 - later[later.length - 1])).toBeGreaterThan(0.9);
    expect(perBatch(below, N - 1 - later[later.length - 1])).toBeLessThan(1.1);
    // Each batch on the page is whole, in the order of the view: head, then its cells.
    const card = document.querySelectorAll('.group-card')[0];
    expect([...card.children].map((c) => c.className)).toEqual(['batch-head', 'blur-grid']);
    expect([...card.querySelectorAll('.cell')].map((c) => c.getAttribute('title'))).toEqual(many[later[0]].photos.map((p) => p.original));
  });

  it('puts back a batch far down the list', () => {
    const onRestore = vi.fn();
    render(<TrashView batches={many} onRestore={onRestore} onEmpty={vi.fn()} onBack={vi.fn()} />);
    act(() => scrollWindowTo(900 * CARD));
    const card = document.querySelector('.group-card')!;
    const at = onPage()[0];
    fireEvent.click(card.querySelector('button')!);
    expect(onRestore).toHaveBeenCalledWith(many[at].batch_id);
  });
});
