// A picture the web view cannot draw, in every place the page shows one.
import { act, fireEvent, render, screen } from '@testing-library/react';
import type { ReactElement } from 'react';
import '../i18n';
import { BlurryTab } from './BlurryTab';
import { ConfirmMoveModal } from './ConfirmMoveModal';
import { DuplicatesTab } from './DuplicatesTab';
import { Lightbox } from './Lightbox';
import { Picture } from './Picture';
import { TrashView } from './TrashView';
import { fakeShell } from '../test/fakeShell';
import { batch, group, photo, scanResult } from '../testing/fixtures';
import { stubDecode } from '../testing/decode';
import { stubFrames } from '../testing/frames';

vi.mock('../shell', () => import('../test/fakeShell'));

const none = () => {};
const raw = photo(0, { name: 'DSC_0001.NEF', path: '/p/DSC_0001.NEF', preview: '/p/DSC_0001.NEF', kind: 'NEF', blur: 5 });
const view = scanResult(2, [group([0, 1])], [raw, photo(1, { blur: 50 })]);
const trashed = batch('1712345678901', 1);

// Each place, with the element that carries the photo's name as a tooltip once the picture fails.
const places: Array<[string, ReactElement, string, string | null]> = [
  [
    'a duplicates card',
    <DuplicatesTab view={view} kept={[0]} simThreshold={6} cursor={null} onKeep={none} onSimThreshold={none} onTrashGroup={none} onExpand={none} />,
    'DSC_0001.NEF',
    'DSC_0001.NEF',
  ],
  [
    // The cell's own tooltip already starts with the name.
    'a blurry cell',
    <BlurryTab view={view} threshold={10} max={100} median={40} selected={new Set()} onThreshold={none} onToggle={none} onSelectAll={none} onClear={none} onTrashSelected={none} onExpand={none} />,
    'DSC_0001.NEF',
    null,
  ],
  ['a trash cell', <TrashView batches={[trashed]} onRestore={none} onEmpty={none} onBack={none} />, trashed.photos[0].name, trashed.photos[0].name],
  ['the move review', <ConfirmMoveModal photos={[raw]} onCancel={none} onConfirm={none} />, 'DSC_0001.NEF', 'DSC_0001.NEF'],
];

it.each(places)('%s shows an empty frame instead of a broken image', (_, ui, name, tooltip) => {
  render(ui);
  const img = screen.getByAltText(name);
  const frame = img.parentElement!;
  fireEvent.error(img);
  expect(screen.queryByAltText(name)).toBeNull();
  const missing = screen.getByRole('img', { name });
  expect(missing).toHaveClass('picture-missing');
  expect(missing.parentElement).toBe(frame);
  expect(missing).toHaveTextContent('');
  expect(missing.getAttribute('title')).toBe(tooltip);
});

// Every grid draws the card-size rendition of each photo's preview (for a RAW
// photo its grid preview, not the file), never the whole file.
describe('the pictures of every grid', () => {
  const card = (path: string) => 'asset://localhost/' + encodeURIComponent(path) + '?card';
  const nef = photo(0, { name: 'a.NEF', path: '/p/a.NEF', preview: '/previews/a.jpg', kind: 'NEF', blur: 5 });
  // At the threshold 10 this one is borderline (10 ≤ 15 < 25).
  const jpg = photo(1, { blur: 15 });
  const pair = scanResult(2, [group([0, 1])], [nef, jpg]);
  const blurry = (
    <BlurryTab view={pair} threshold={10} max={100} median={40} selected={new Set()} onThreshold={none} onToggle={none} onSelectAll={none} onClear={none} onTrashSelected={none} onExpand={none} />
  );
  const binned = batch('1712345678901', 2);
  binned.photos[0] = { ...binned.photos[0], preview: '/previews/t.jpg' };
  const grids: Array<[string, ReactElement, string, string[]]> = [
    [
      'the duplicates cards',
      <DuplicatesTab view={pair} kept={[0]} simThreshold={6} cursor={null} onKeep={none} onSimThreshold={none} onTrashGroup={none} onExpand={none} />,
      '.group-grid .thumb img',
      [nef.preview, jpg.preview],
    ],
    ['the blurry grid', blurry, '.blur-grid:not(.borderline) .cell img', [nef.preview]],
    ['the borderline row', blurry, '.blur-grid.borderline .cell img', [jpg.preview]],
    ['the trash view', <TrashView batches={[binned]} onRestore={none} onEmpty={none} onBack={none} />, '.blur-grid .cell img', ['/previews/t.jpg', binned.photos[1].stored_path]],
    ['the move review', <ConfirmMoveModal photos={[nef, jpg]} onCancel={none} onConfirm={none} />, '.review-grid .review-thumb img', [nef.preview, jpg.preview]],
  ];

  it.each(grids)('%s', (_, ui, selector, previews) => {
    render(ui);
    const srcs = [...document.querySelectorAll('img')].filter((img) => img.matches(selector)).map((img) => img.getAttribute('src'));
    expect(srcs).toEqual(previews.map(card));
    // And no other picture on the page is a whole file.
    for (const img of document.querySelectorAll('img')) expect(img.getAttribute('src')).toMatch(/\?card$/);
  });
});

it('keeps the kept badge over the empty frame', () => {
  render(places[0][1]);
  fireEvent.error(screen.getByAltText('DSC_0001.NEF'));
  const thumb = screen.getByRole('img', { name: 'DSC_0001.NEF' }).closest('.thumb')!;
  expect(thumb.querySelector('.badge')).toHaveTextContent('Kept');
});

it('tries again when its file changes', () => {
  const { rerender } = render(<Picture path="/a.NEF" name="a.NEF" />);
  fireEvent.error(screen.getByAltText('a.NEF'));
  rerender(<Picture path="/previews/a.jpg" name="a.NEF" />);
  expect(screen.getByAltText('a.NEF')).toHaveAttribute('src', 'asset://localhost/' + encodeURIComponent('/previews/a.jpg') + '?card');
});

it('the viewer hides a picture that fails, and shows the detail preview that loads after it', async () => {
  const decode = stubDecode({ atOnce: true });
  onTestFinished(() => decode.restore());
  const frames = stubFrames();
  onTestFinished(() => {
    vi.unstubAllGlobals();
  });
  const detail = fakeShell.defer('detail_preview');
  render(<Lightbox photos={[raw]} index={0} onIndex={none} onClose={none} isKept={false} />);
  const img = () => document.querySelector('.lightbox-stage img')!;
  fireEvent.error(img());
  expect(img()).toHaveClass('failed');
  detail.resolve('/previews/full.jpg');
  // The full picture is asked for once the viewer's first frame is drawn.
  act(() => frames.draw(2));
  await act(async () => {});
  await act(async () => {});
  expect(img()).toHaveAttribute('src', 'asset://localhost/' + encodeURIComponent('/previews/full.jpg'));
  expect(img()).not.toHaveClass('failed');
});

it('lets go of its file when it leaves the page', () => {
  const { container, unmount } = render(<Picture path="/photos/a.jpg" name="a.jpg" />);
  const img = container.querySelector('img')!;
  expect(img).toHaveAttribute('src', 'asset://localhost/%2Fphotos%2Fa.jpg?card');
  unmount();
  expect(img).not.toHaveAttribute('src');
});
