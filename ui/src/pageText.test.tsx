// The characters the page's fonts are cut from (scripts/pageText.mjs) against
// what the page really renders in Japanese and Chinese, through every view,
// overlay and notice, with dates, sizes and counters in those languages.
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import App from './App';
import i18n from './i18n';
import { fakeShell } from './test/fakeShell';
import { batch, group, photo, scanResult } from './testing/fixtures';
// @ts-expect-error: a build script in plain JavaScript, without type declarations
import { characters, showableCharacters } from '../scripts/pageText.mjs';

vi.mock('./shell', () => import('./test/fakeShell'));

afterEach(() => vi.useRealTimers());

const flush = (ms = 0) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const click = (name: string | RegExp) => fireEvent.click(screen.getByRole('button', { name }));

/**
 * The text and the tooltips and labels of everything on the page now, less the
 * user's own photo names and paths. Of the language select only the chosen
 * option counts: the open list is drawn by the toolkit, in the system's fonts.
 */
function shown(): string {
  const page = document.body.cloneNode(true) as HTMLElement;
  for (const select of page.querySelectorAll('select')) {
    const chosen = (document.querySelector('.lang-select') as HTMLSelectElement).selectedOptions[0].textContent;
    select.replaceWith(chosen ?? '');
  }
  const parts = [page.textContent ?? ''];
  for (const el of page.querySelectorAll('[title], [aria-label], [alt]')) {
    parts.push(el.getAttribute('title') ?? '', el.getAttribute('aria-label') ?? '', el.getAttribute('alt') ?? '');
  }
  let text = parts.join('\n');
  for (const mine of USER_TEXTS) text = text.split(mine).join('');
  return text;
}

// Photo names, paths and kinds (a RAW file's extension) are the user's, not the page's.
const PHOTOS = [
  photo(0, { kind: 'NEF', taken: Date.UTC(2007, 7, 6, 15, 4) / 1000, size: 24_800_000, blur: 3 }),
  photo(1, { taken: Date.UTC(2024, 11, 31, 23, 59) / 1000, size: 1_500_000_000, blur: 40 }),
  photo(2, { taken: Date.UTC(1969, 0, 1) / 1000, size: 999, blur: 120 }),
  photo(3, { width: 0, height: 0, blur: 7 }),
];

const TRASHED = batch('1712345678901', 2);
// Longest first, so that a path goes before the name inside it.
const USER_TEXTS = [...PHOTOS.flatMap((p) => [p.path, p.name]), ...TRASHED.photos.flatMap((p) => [p.original, p.name]), 'photos', 'NEF'].sort(
  (a, b) => b.length - a.length,
);

it.each(['ja', 'zh'])('%s: every character on the page is among those the fonts are cut from', async (lang) => {
  vi.useFakeTimers();
  await i18n.changeLanguage(lang);
  const seen: string[] = [];
  const look = () => seen.push(shown());

  fakeShell.handle('list_trash', () => [{ ...TRASHED, bytes: 12_345_678 }]);
  fakeShell.handle('regroup', () => scanResult(4, [group([0, 1, 2], { kind: 'similar', similarity: 92 }), group([2, 3])], PHOTOS));
  localStorage.setItem('tavrek-last-folder', '/photos');
  fakeShell.fail('scan_folder', 'library');
  render(<App />);
  await flush();
  look(); // the guide
  click(within(screen.getByRole('dialog')).getByRole('button').textContent!);
  click(/photos/);
  await flush();
  look(); // the home view with its error line
  const scan = fakeShell.defer('scan_folder');
  click(/photos/);
  await flush();
  look();
  act(() => void fakeShell.emit('scan-progress', { done: 12345, total: 67890, phase: 1 }));
  await flush(20); // the progress is drawn at the next frame
  look();
  act(() => void fakeShell.emit('scan-progress', { done: 2, total: 67890, phase: 2 }));
  await flush(20);
  look();
  scan.resolve(4);
  await flush(300);
  fakeShell.answer('offline_set', { count: 1234, bytes: 5_600_000_000 });
  act(() => void fakeShell.emit('scan-skipped', 1234));
  await flush();
  look(); // results, with the cloud-only notice
  fakeShell.fail('download_offline', 'stalled:3');
  fireEvent.click(document.querySelector('.notice .btn-ghost')!);
  await flush();
  look();
  fireEvent.click(screen.getAllByRole('button', { name: i18n.t('viewer.open') })[0]);
  await flush();
  look(); // the viewer
  fireEvent.keyDown(window, { key: 'Escape' });
  fireEvent.click(document.querySelectorAll('.tab')[1]);
  look(); // the blurry tab
  fireEvent.change(screen.getByRole('slider'), { target: { value: '50' } });
  fireEvent.click(document.querySelector('.blur-actions .btn-ghost')!);
  look();
  fireEvent.click(document.querySelector('.blur-actions .btn-danger')!);
  look(); // the move review
  fireEvent.click(document.querySelector('.review-cell')!);
  look();
  fakeShell.fail('trash_photos', 'Permission denied');
  fireEvent.click(document.querySelector('.modal-actions .btn-danger')!);
  await flush();
  look(); // the trash error
  fireEvent.click(document.querySelectorAll('.tab')[0]);
  fakeShell.answer('trash_photos', { batch_id: '1', count: 2 });
  fireEvent.click(document.querySelector('.group-foot .btn-danger')!);
  fireEvent.click(document.querySelector('.modal-actions .btn-danger')!);
  await flush();
  look(); // the toast
  fireEvent.click(document.querySelector('.trash-link')!);
  await flush();
  look(); // the trash view
  fireEvent.click(document.querySelector('.summary .btn-danger')!);
  look(); // emptying the trash

  expect(seen.join('')).toMatch(lang === 'ja' ? /2007\/08\/07|2007\/08\/06/ : /2007年8月[67]日/);
  const allowed = new Set(showableCharacters(lang));
  const missing = characters(seen.join('')).filter((c: string) => !allowed.has(c));
  expect(missing).toEqual([]);
});
