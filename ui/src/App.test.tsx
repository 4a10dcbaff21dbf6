import { act, fireEvent, render, screen, within } from '@testing-library/react';
import App from './App';
import i18n from './i18n';
import { GAP_MS } from './perFrame';
import { fakeShell } from './test/fakeShell';
import { batch, group, photo, scanResult } from './testing/fixtures';
import { scrollWindowTo, stubLayout } from './testing/layout';
import type { ScanResult, TrashBatch } from './types';

vi.mock('./shell', () => import('./test/fakeShell'));

beforeEach(async () => {
  vi.useFakeTimers();
  fakeShell.handle('list_trash', () => []);
  fakeShell.handle('regroup', () => scanResult(0, []));
  await i18n.changeLanguage('en');
  localStorage.clear();
});

afterEach(() => {
  vi.useRealTimers();
});

/** Lets pending replies, effects and timers up to `ms` from now run. */
async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

/** Lets the next animation frame draw. */
const nextFrame = () => flush(20);

function start(stored: Record<string, string> = {}) {
  for (const [k, v] of Object.entries({ 'tavrek-guide-seen': '1', ...stored })) localStorage.setItem(k, v);
  return render(<App />);
}

const click = (name: string | RegExp) => fireEvent.click(screen.getByRole('button', { name }));
const key = (k: string) => fireEvent.keyDown(window, { key: k });

/** Starts the page with a stored folder and runs a scan of it to the results view. */
async function scanned(result: ScanResult, batches: TrashBatch[] = []) {
  fakeShell.handle('regroup', () => result);
  fakeShell.handle('list_trash', () => batches);
  const view = start({ 'tavrek-last-folder': '/photos' });
  await flush();
  click('Scan photos again');
  await flush();
  return view;
}

const twoGroups = () => scanResult(5, [group([0, 1]), group([2, 3, 4], { suggested: 1, kind: 'similar', similarity: 90 })]);

describe('page shell', () => {
  it('shows the guide until it has been closed once; "?" opens it again', async () => {
    const first = render(<App />);
    await flush();
    expect(localStorage.getItem('tavrek-theme')).toBe('auto');
    expect(screen.getByRole('dialog', { name: 'How Tavrek works' })).toBeInTheDocument();
    click('Got it');
    expect(localStorage.getItem('tavrek-guide-seen')).toBe('1');
    expect(screen.queryByRole('dialog')).toBeNull();
    first.unmount();

    render(<App />);
    await flush();
    expect(screen.queryByRole('dialog')).toBeNull();
    click('How it works');
    expect(screen.getByRole('dialog', { name: 'How Tavrek works' })).toBeInTheDocument();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('cycles the theme through auto, light and dark, on the document and in storage', async () => {
    start();
    await flush();
    const seen: Array<[string | null, string | null]> = [];
    for (const label of ['Theme: auto', 'Theme: light', 'Theme: dark']) {
      click(label);
      await flush();
      seen.push([document.documentElement.getAttribute('data-theme'), localStorage.getItem('tavrek-theme')]);
    }
    expect(seen).toEqual([
      ['light', 'light'],
      ['dark', 'dark'],
      [null, 'auto'],
    ]);
    expect(screen.getByRole('button', { name: 'Theme: auto' })).toBeInTheDocument();
  });

  it('stores the chosen language and switches the texts', async () => {
    start();
    await flush();
    const select = screen.getByRole('combobox', { name: 'Language' });
    fireEvent.change(select, { target: { value: 'de' } });
    await flush();
    expect(localStorage.getItem('tavrek-lang')).toBe('de');
    expect(document.documentElement.lang).toBe('de');
    expect(select).toHaveValue('de');
  });

  it('takes stored values as stored', async () => {
    await i18n.changeLanguage('xx');
    start({ 'tavrek-theme': 'sepia' });
    await flush();
    expect(screen.getByRole('combobox', { name: 'Language' })).toHaveValue('en');
    expect(screen.getByRole('button', { name: 'Choose a folder to scan' })).toBeInTheDocument();
    expect(document.documentElement.getAttribute('data-theme')).toBe('sepia');
    // The button names it as auto, as its icon shows it, never by its raw key.
    expect(screen.queryByText(/theme\./)).toBeNull();
    expect(document.querySelector('.topbar .theme-btn:last-of-type')).toHaveAttribute('title', 'Theme: auto');
    click('Theme: auto');
    await flush();
    expect(document.documentElement.hasAttribute('data-theme')).toBe(false);
  });

  it('shows the brand in the top bar on every view but home', async () => {
    const { container } = await scanned(twoGroups());
    expect(container.querySelector('header .brand')).not.toBeNull();
    click('Scan another folder');
    expect(container.querySelector('header .brand')).toBeNull();
    expect(container.querySelector('main .wordmark.brand')).toHaveTextContent('tavrek');
  });

  it('shows the trash link on results and trash with the number of photos, not batches', async () => {
    await scanned(twoGroups(), [batch('1700000000000', 2), batch('1700000001000', 3)]);
    const link = screen.getByRole('button', { name: 'Trash 5' });
    const lists = fakeShell.callsOf('list_trash').length;
    fireEvent.click(link);
    expect(fakeShell.callsOf('list_trash').length).toBe(lists + 1);
    expect(screen.getByText('5 photos in the trash · 500 byte')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Trash 5' })).toHaveClass('trash-link', 'on');
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Trash 5' }));
    await flush();
    expect(screen.getByRole('button', { name: 'Duplicates 2' })).toHaveClass('tab', 'on');
    click('Scan another folder');
    expect(screen.queryByRole('button', { name: /^Trash/ })).toBeNull();
  });

  it('hides the trash link while the trash holds no photo', async () => {
    await scanned(twoGroups(), [batch('1', 0)]);
    expect(screen.queryByRole('button', { name: /^Trash/ })).toBeNull();
  });

  it('ends every subscription on unmount', async () => {
    const view = start();
    await flush();
    const events = ['scan-progress', 'scan-skipped', 'download-progress', 'drag-drop'];
    expect(events.map((e) => fakeShell.listenerCount(e))).toEqual([1, 1, 1, 1]);
    view.unmount();
    await flush();
    expect(events.map((e) => fakeShell.listenerCount(e))).toEqual([0, 0, 0, 0]);
  });

  it('works without drag and drop when its subscription fails', async () => {
    fakeShell.dragDropFails = true;
    start();
    await flush();
    expect(screen.getByRole('button', { name: 'Choose a folder to scan' })).toBeInTheDocument();
  });
});

describe('scanning', () => {
  it('opens the results on the duplicates tab and regroups once more 200 ms later', async () => {
    const { container } = await scanned(twoGroups());
    expect(fakeShell.calls.map((c) => c.cmd)).toEqual(['scan_folder', 'list_trash', 'regroup']);
    expect(fakeShell.callsOf('scan_folder')).toEqual([{ path: '/photos' }]);
    expect(localStorage.getItem('tavrek-last-folder')).toBe('/photos');
    expect(screen.getByText('2 duplicate groups · 5 kB reclaimable')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Duplicates 2' })).toHaveClass('on');
    // Scores 10..50: median 30, threshold 8, so no photo is blurry yet.
    expect(screen.getByRole('button', { name: 'Blurry 0' })).toBeInTheDocument();
    await flush(199);
    expect(fakeShell.callsOf('regroup')).toHaveLength(1);
    await flush(1);
    expect(fakeShell.callsOf('regroup')).toEqual([{ threshold: 6 }, { threshold: 6 }]);
    expect(container.querySelector('main')).toHaveClass('results');
  });

  it('shows the progress of the scan as it comes', async () => {
    fakeShell.defer('scan_folder');
    start({ 'tavrek-last-folder': '/photos' });
    await flush();
    click('Scan photos again');
    await flush();
    expect(screen.getByText('Indexing files…')).toBeInTheDocument();
    act(() => void fakeShell.emit('scan-progress', { done: 1234, total: 5000, phase: 1 }));
    await nextFrame();
    expect(screen.getByText('Looking for duplicates…')).toBeInTheDocument();
    expect(screen.getByText('1,234 / 5,000')).toBeInTheDocument();
    act(() => void fakeShell.emit('scan-progress', { done: 10, total: 5000, phase: 2 }));
    await nextFrame();
    // Drawn once the gap after the value before it has passed.
    expect(screen.queryByText('Scoring sharpness and similarity…')).toBeNull();
    await flush(GAP_MS);
    expect(screen.getByText('Scoring sharpness and similarity…')).toBeInTheDocument();
    expect(document.querySelector('.progress i')).toHaveStyle({ width: '0.2%' });
  });

  it('draws the progress at most once per frame, with the latest of the events', async () => {
    fakeShell.defer('scan_folder');
    start({ 'tavrek-last-folder': '/photos' });
    await flush();
    click('Scan photos again');
    await flush();
    act(() => {
      for (let done = 1; done <= 300; done++) void fakeShell.emit('scan-progress', { done, total: 5000, phase: 1 });
    });
    expect(screen.getByText('Indexing files…')).toBeInTheDocument();
    expect(document.querySelector('.counter')).toBeNull();
    await nextFrame();
    expect(screen.getByText('300 / 5,000')).toBeInTheDocument();
  });

  it.each(['resolve', 'reject'] as const)('drops the late outcome of a stopped scan (%s)', async (outcome) => {
    const scan = fakeShell.defer('scan_folder');
    start({ 'tavrek-last-folder': '/photos' });
    await flush();
    click('Scan photos again');
    await flush();
    click('Stop');
    expect(fakeShell.callsOf('cancel_scan')).toHaveLength(1);
    if (outcome === 'resolve') scan.resolve(5);
    else scan.reject('cancelled');
    await flush(1000);
    expect(fakeShell.calls.map((c) => c.cmd)).toEqual(['scan_folder', 'cancel_scan']);
    expect(screen.getByRole('button', { name: 'Choose a folder to scan' })).toBeInTheDocument();
    expect(document.querySelector('.error')).toBeNull();
  });

  it.each([
    ['scan_folder', 'library', 'That folder is a managed photo library.'],
    ['scan_folder', 'cancelled', null],
    ['scan_folder', 'not a directory', 'Something went wrong while scanning this folder.'],
    ['regroup', 'no back end', 'Something went wrong while scanning this folder.'],
  ])('a failed %s with %j shows %j on the home view', async (cmd, text, shown) => {
    fakeShell.fail(cmd, text);
    start({ 'tavrek-last-folder': '/photos' });
    await flush();
    click('Scan photos again');
    await flush();
    expect(screen.getByRole('button', { name: 'Choose a folder to scan' })).toBeInTheDocument();
    const line = document.querySelector('.error');
    if (shown === null) expect(line).toBeNull();
    else expect(line?.textContent).toContain(shown);
  });

  it('clears the error when the folder picker is cancelled', async () => {
    fakeShell.fail('scan_folder', 'not a directory');
    start({ 'tavrek-last-folder': '/photos' });
    await flush();
    click('Scan photos again');
    await flush();
    expect(document.querySelector('.error')).not.toBeNull();
    fakeShell.answerDialog(null);
    click('Choose a folder to scan');
    await flush();
    expect(fakeShell.dialogCalls).toEqual([{ directory: true }]);
    expect(document.querySelector('.error')).toBeNull();
    expect(fakeShell.callsOf('scan_folder')).toHaveLength(1);
  });

  it('scans the folder chosen in the picker', async () => {
    fakeShell.answerDialog('/home/ana/Pictures');
    start();
    await flush();
    click('Choose a folder to scan');
    await flush();
    expect(fakeShell.callsOf('scan_folder')).toEqual([{ path: '/home/ana/Pictures' }]);
    click('Scan another folder');
    expect(screen.getByRole('button', { name: 'Scan Pictures again' })).toBeInTheDocument();
  });

  it('sends one regroup, with the last value, for five slider moves within 200 ms', async () => {
    await scanned(twoGroups());
    await flush(200);
    const before = fakeShell.callsOf('regroup').length;
    const slider = screen.getByRole('slider');
    for (const v of ['7', '8', '9', '10', '3']) {
      if (v !== '7') await flush(40);
      fireEvent.change(slider, { target: { value: v } });
    }
    expect(screen.getByText('~95 %')).toBeInTheDocument();
    await flush(199);
    expect(fakeShell.callsOf('regroup')).toHaveLength(before);
    await flush(1);
    expect(fakeShell.callsOf('regroup').slice(before)).toEqual([{ threshold: 3 }]);
  });

  it('follows drags over the window and scans the first dropped path, except during a scan', async () => {
    const { container } = await scanned(twoGroups());
    const app = container.querySelector('.app')!;
    act(() => void fakeShell.drag({ type: 'over' }));
    expect(app).toHaveClass('dropping');
    act(() => void fakeShell.drag({ type: 'leave' }));
    expect(app).not.toHaveClass('dropping');

    fakeShell.defer('scan_folder');
    act(() => void fakeShell.drag({ type: 'drop', paths: ['/a', '/b'] }));
    await flush();
    expect(app).not.toHaveClass('dropping');
    expect(fakeShell.callsOf('scan_folder')).toEqual([{ path: '/photos' }, { path: '/a' }]);
    expect(localStorage.getItem('tavrek-last-folder')).toBe('/a');
    act(() => void fakeShell.drag({ type: 'drop', paths: ['/c'] }));
    await flush();
    expect(fakeShell.callsOf('scan_folder')).toHaveLength(2);
  });

  it('regroups and resets the kept photos when coming back from the trash view', async () => {
    const { container } = await scanned(twoGroups(), [batch('1', 1)]);
    await flush(200);
    fireEvent.click(container.querySelectorAll('.photo-card')[1]);
    expect(container.querySelectorAll('.photo-card')[1]).toHaveClass('keep');
    click('Trash 1');
    await flush(500);
    const regroups = fakeShell.callsOf('regroup').length;
    click('Trash 1');
    await flush(200);
    expect(fakeShell.callsOf('regroup')).toHaveLength(regroups + 1);
    expect(container.querySelectorAll('.photo-card')[0]).toHaveClass('keep');
  });
});

describe('moving photos', () => {
  const threeKeptOne = () => scanResult(4, [group([0, 1, 2], { suggested: 1 })]);
  const moved = (count: number, id = 'b1') => ({ batch_id: id, count });

  /** Presses the group's move button and confirms every photo it offers. */
  async function moveGroup() {
    click(/^Move \d+ photos? to trash$/);
    const dialog = screen.getByRole('dialog');
    fireEvent.click(within(dialog).getByRole('button', { name: /^Move \d+ photos?$/ }));
    await flush();
  }

  it('offers all but the kept photo; then moves, regroups, refreshes the trash and shows the toast, in that order', async () => {
    await scanned(threeKeptOne());
    await flush(200);
    click('Move 2 photos to trash');
    const dialog = screen.getByRole('dialog', { name: 'Move these 2 photos to the trash?' });
    expect(within(dialog).getAllByRole('button', { pressed: true }).map((b) => b.title)).toEqual([
      '/photos/img0.jpg',
      '/photos/img2.jpg',
    ]);

    fakeShell.answer('trash_photos', moved(2));
    const regroup = fakeShell.defer('regroup');
    const from = fakeShell.calls.length;
    fireEvent.click(within(dialog).getByRole('button', { name: 'Move 2 photos' }));
    await flush();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(fakeShell.calls.slice(from).map((c) => c.cmd)).toEqual(['trash_photos', 'regroup']);
    expect(fakeShell.callsOf('trash_photos')).toEqual([{ paths: ['/photos/img0.jpg', '/photos/img2.jpg'] }]);
    expect(screen.queryByRole('status')).toBeNull();
    regroup.resolve(threeKeptOne());
    await flush();
    expect(fakeShell.calls.slice(from).map((c) => c.cmd)).toEqual(['trash_photos', 'regroup', 'list_trash']);
    expect(screen.getByRole('status')).toHaveTextContent('2 photos moved to trash');
  });

  it('shows the trash error after a failed move, regroups, shows no toast, and keeps the error after a later move', async () => {
    await scanned(threeKeptOne());
    await flush(200);
    fakeShell.fail('trash_photos', '/photos/img0.jpg: Permission denied');
    const regroups = fakeShell.callsOf('regroup').length;
    await moveGroup();
    expect(screen.getByText('Some photos could not be moved.')).toHaveClass('error');
    expect(fakeShell.callsOf('regroup')).toHaveLength(regroups + 1);
    expect(screen.queryByRole('status')).toBeNull();

    fakeShell.answer('trash_photos', moved(2));
    await moveGroup();
    expect(screen.getByRole('status')).toBeInTheDocument();
    expect(screen.getByText('Some photos could not be moved.')).toBeInTheDocument();
  });

  it('replaces the toast on a second move and restarts its 8 s', async () => {
    await scanned(threeKeptOne());
    await flush(200);
    fakeShell.answer('trash_photos', moved(1, 'b1'));
    await moveGroup();
    expect(screen.getByRole('status')).toHaveTextContent('1 photo moved to trash');
    await flush(5000);
    fakeShell.answer('trash_photos', moved(2, 'b2'));
    await moveGroup();
    expect(screen.getByRole('status')).toHaveTextContent('2 photos moved to trash');
    await flush(7000);
    expect(screen.getByRole('status')).toBeInTheDocument();
    await flush(1000);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('undo hides the toast at once, puts the batch back, regroups and lists the trash', async () => {
    await scanned(threeKeptOne());
    await flush(200);
    fakeShell.answer('trash_photos', moved(2, '1712345678901'));
    await moveGroup();
    const from = fakeShell.calls.length;
    click('Undo');
    expect(screen.queryByRole('status')).toBeNull();
    await flush();
    expect(fakeShell.calls.slice(from)).toEqual([
      { cmd: 'undo_trash', args: { batchId: '1712345678901' } },
      { cmd: 'regroup', args: { threshold: 6 } },
      { cmd: 'list_trash', args: {} },
    ]);
  });

  // The toast lies above every modal: outside the page behind that goes inert,
  // after the modals (drawn over their veil at the same level), out of their Tab
  // cycle, and an undo from it leaves the modal open with its focus.
  it.each<[string, () => Promise<void>]>([
    ['the move confirmation', async () => void click('Move 2 photos to trash')],
    [
      'the empty-trash confirmation',
      async () => {
        click('Trash 2');
        await flush();
        click('Empty the trash');
      },
    ],
    ['the guide', async () => void click('How it works')],
  ])('the undo toast stays on top of %s, clickable and out of its Tab cycle', async (_, openModal) => {
    await scanned(threeKeptOne(), [batch('1712345678901', 2)]);
    await flush(200);
    fakeShell.answer('trash_photos', moved(2, '1712345678901'));
    await moveGroup();
    await openModal();
    await flush();
    const dialog = screen.getByRole('dialog');
    const toast = screen.getByRole('status');
    const undo = within(toast).getByRole('button', { name: 'Undo' });
    expect(document.querySelector('.behind')).toHaveAttribute('inert');
    expect(toast.closest('[inert]')).toBeNull();
    expect(dialog.closest('.modal-overlay')!.compareDocumentPosition(toast) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();

    const focused = () => document.activeElement as HTMLElement;
    for (let i = 0; i < 8; i++) {
      fireEvent.keyDown(focused(), { key: 'Tab', shiftKey: i % 3 === 2 });
      expect(dialog.contains(focused())).toBe(true);
    }
    const before = focused();
    // fireEvent answers false when the default (taking the focus) was prevented.
    expect(fireEvent.mouseDown(undo)).toBe(false);
    const from = fakeShell.calls.length;
    fireEvent.click(undo);
    await flush();
    expect(fakeShell.calls[from]).toEqual({ cmd: 'undo_trash', args: { batchId: '1712345678901' } });
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.getByRole('dialog')).toBe(dialog);
    expect(focused()).toBe(before);
  });

  // The trash as the back end holds it after the undo: all of the batch put
  // back, or, when the put-back stopped at a file, part of it still there.
  it.each<[string, boolean, TrashBatch[], string, string]>([
    ['succeeds', true, [batch('1', 3)], 'Trash 3', '3 photos (300 byte) will be deleted permanently.'],
    ['fails half-way', false, [batch('2', 1), batch('1', 3)], 'Trash 4', '4 photos (400 byte) will be deleted permanently.'],
  ])('an undo from the toast over the trash view that %s: badge, list and empty modal follow the trash', async (_, ok, after, badge, body) => {
    let trash = [batch('1', 3)];
    await scanned(threeKeptOne());
    fakeShell.handle('list_trash', () => trash);
    await flush(200);
    fakeShell.answer('trash_photos', moved(2, '2'));
    trash = [batch('2', 2), batch('1', 3)];
    await moveGroup();
    click('Trash 5');
    await flush();
    expect(document.querySelectorAll('.batch-head')).toHaveLength(2);

    trash = after;
    if (!ok) fakeShell.fail('undo_trash', 'Permission denied');
    click('Undo');
    await flush();
    expect(screen.getByRole('button', { name: badge })).toHaveClass('on');
    expect([...document.querySelectorAll('main.results .cell')].map((c) => c.getAttribute('title'))).toEqual(
      after.flatMap((b) => b.photos.map((p) => p.original)),
    );
    click('Empty the trash');
    await flush();
    expect(screen.getByRole('dialog', { name: 'Delete for good?' })).toHaveTextContent(body);
  });

  it('opens the empty-trash modal on a list read then, and names what that list holds', async () => {
    // The page last heard of 2 photos; the trash now holds 7, then none.
    let trash = [batch('1', 2)];
    await scanned(threeKeptOne(), trash);
    fakeShell.handle('list_trash', () => trash);
    await flush(200);
    click('Trash 2');
    await flush();
    trash = [batch('1', 2), batch('2', 5)];
    const read = fakeShell.defer('list_trash');
    click('Empty the trash');
    await flush();
    expect(screen.queryByRole('dialog')).toBeNull();
    read.resolve(trash);
    await flush();
    expect(screen.getByRole('dialog', { name: 'Delete for good?' })).toHaveTextContent('7 photos (700 byte) will be deleted permanently.');
    click('Cancel');

    // A list that cannot be read, or that holds no photo, asks nothing.
    fakeShell.fail('list_trash', 'Permission denied');
    click('Empty the trash');
    await flush();
    expect(screen.queryByRole('dialog')).toBeNull();
    trash = [batch('3', 0)];
    click('Empty the trash');
    await flush();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByText('The trash is empty.', { selector: '.summary .text' })).toBeInTheDocument();
    expect(fakeShell.callsOf('empty_trash')).toEqual([]);
  });

  it('emptying the trash hides the toast and lists the trash again', async () => {
    await scanned(threeKeptOne(), [batch('1712345678901', 2)]);
    await flush(200);
    fakeShell.answer('trash_photos', moved(2));
    await moveGroup();
    click('Trash 2');
    await flush();
    click('Empty the trash');
    await flush();
    const dialog = screen.getByRole('dialog', { name: 'Delete for good?' });
    expect(dialog).toHaveTextContent('2 photos (200 byte) will be deleted permanently.');
    fakeShell.fail('empty_trash', 'Permission denied');
    const from = fakeShell.calls.length;
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete permanently' }));
    await flush();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.queryByRole('status')).toBeNull();
    expect(fakeShell.calls.slice(from).map((c) => c.cmd)).toEqual(['empty_trash', 'list_trash']);
  });

  it('puts a batch back from the trash view, then regroups and lists the trash', async () => {
    await scanned(threeKeptOne(), [batch('1712345678901', 2)]);
    await flush(200);
    click('Trash 2');
    await flush();
    const from = fakeShell.calls.length;
    click('Put back');
    await flush();
    expect(fakeShell.calls.slice(from)).toEqual([
      { cmd: 'undo_trash', args: { batchId: '1712345678901' } },
      { cmd: 'regroup', args: { threshold: 6 } },
      { cmd: 'list_trash', args: {} },
    ]);
  });

  it('moves the blurry selection in the order it was picked', async () => {
    // Scores 10, 20, 30, 40, 50: median 30, threshold 8; the slider is moved to 35.
    await scanned(scanResult(5, []));
    await flush(200);
    click('Blurry 0');
    fireEvent.change(screen.getByRole('slider'), { target: { value: '35' } });
    expect(screen.getByRole('button', { name: 'Blurry 3' })).toBeInTheDocument();
    const cells = document.querySelectorAll('.blur-grid .cell');
    fireEvent.click(cells[2]);
    fireEvent.click(cells[0]);
    click('Move 2 photos to trash');
    const names = within(screen.getByRole('dialog'))
      .getAllByRole('button', { pressed: true })
      .map((b) => b.title);
    expect(names).toEqual(['/photos/img2.jpg', '/photos/img0.jpg']);
  });
});

describe('cloud-only photos', () => {
  async function offered() {
    await scanned(twoGroups());
    await flush(200);
    fakeShell.answer('offline_set', { count: 10, bytes: 2_000_000 });
    act(() => void fakeShell.emit('scan-skipped', 10));
    await flush();
    expect(screen.getByText('10 photos are in the cloud and not on this Mac (2 MB).')).toBeInTheDocument();
  }

  it('shows the download while it runs, and stalled:3 as 3 of 10', async () => {
    await offered();
    const download = fakeShell.defer('download_offline');
    click('Download them');
    expect(document.querySelector('.notice')).toHaveTextContent('Downloading from iCloud 0 / 10');
    expect(screen.queryByRole('button', { name: 'Download them' })).toBeNull();
    act(() => void fakeShell.emit('download-progress', { done: 4, total: 10, phase: 3 }));
    expect(document.querySelector('.notice')).toHaveTextContent('Downloading from iCloud 4 / 10');
    download.reject('stalled:3');
    await flush();
    expect(screen.getByText(/^iCloud stopped sending after 3 of 10\./)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Download them' })).toBeInTheDocument();
  });

  it.each(['stalled:', 'cancelled'])('shows nothing for %j and offers the download again', async (text) => {
    await offered();
    fakeShell.fail('download_offline', 'stalled:3');
    click('Download them');
    await flush();
    expect(screen.getByText(/stopped sending/)).toBeInTheDocument();
    fakeShell.fail('download_offline', text);
    click('Download them');
    await flush();
    expect(screen.queryByText(/stopped sending/)).toBeNull();
    expect(screen.getByRole('button', { name: 'Download them' })).toBeInTheDocument();
  });

  it('removes the notice after a download and scans the last folder again', async () => {
    await offered();
    fakeShell.answer('download_offline', 10);
    click('Download them');
    await flush();
    expect(document.querySelector('.notice')).toBeNull();
    expect(fakeShell.callsOf('scan_folder')).toEqual([{ path: '/photos' }, { path: '/photos' }]);
  });
});

describe('keyboard on the duplicates tab', () => {
  const cursorName = () => document.querySelector('[data-cursor="true"] .name')?.textContent ?? null;
  const keptNames = () => [...document.querySelectorAll('.photo-card.keep .name')].map((n) => n.textContent);

  it('brings a group that is off the page onto it and into view when the cursor moves there', async () => {
    // 300 groups of 400 px; the view is far down, where group 1 is not on the page.
    const restore = stubLayout({ height: (el) => (el.classList.contains('group-card') ? 400 : undefined) });
    try {
      const scroll = vi.fn();
      Element.prototype.scrollIntoView = scroll;
      const groups = Array.from({ length: 300 }, (_, g) => group([2 * g, 2 * g + 1]));
      await scanned(scanResult(600, groups));
      await flush(200);
      act(() => scrollWindowTo(250 * 400));
      const onPage = () => [...document.querySelectorAll('.group-card')].map((c) => Number(c.getAttribute('data-group')));
      expect(onPage()).not.toContain(1);
      expect(onPage().length).toBeLessThan(10);

      expect(key('ArrowDown')).toBe(false);
      expect(onPage()).toContain(1);
      expect(cursorName()).toBe('img2.jpg');
      expect(scroll).toHaveBeenCalledTimes(1);
      expect(scroll.mock.contexts[0]).toBe(document.querySelector('[data-cursor="true"]'));
    } finally {
      restore();
      scrollWindowTo(0);
    }
  });

  it('moves the cursor, keeps, opens the move and clears, suppressing only the handled defaults', async () => {
    const scroll = vi.fn();
    Element.prototype.scrollIntoView = scroll;
    await scanned(twoGroups());
    await flush(200);
    const steps: Array<[string, boolean, string | null]> = [];
    for (const k of ['ArrowRight', 'ArrowRight', 'ArrowDown', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowLeft', 'ArrowUp', 'ArrowDown', 'ArrowDown']) {
      steps.push([k, key(k), cursorName()]);
    }
    expect(steps).toEqual([
      ['ArrowRight', false, 'img1.jpg'],
      ['ArrowRight', false, 'img1.jpg'],
      ['ArrowDown', false, 'img2.jpg'],
      ['ArrowRight', false, 'img3.jpg'],
      ['ArrowRight', false, 'img4.jpg'],
      ['ArrowRight', false, 'img4.jpg'],
      ['ArrowLeft', false, 'img3.jpg'],
      ['ArrowUp', false, 'img0.jpg'],
      ['ArrowDown', false, 'img2.jpg'],
      ['ArrowDown', false, 'img2.jpg'],
    ]);
    expect(scroll).toHaveBeenLastCalledWith({ block: 'nearest', behavior: 'smooth' });

    expect(keptNames()).toEqual(['img0.jpg', 'img3.jpg']);
    expect(key('Enter')).toBe(false);
    expect(keptNames()).toEqual(['img0.jpg', 'img2.jpg']);
    expect(key('Escape')).toBe(true);
    expect(cursorName()).toBeNull();
    expect(key('x')).toBe(true);

    expect(key('t')).toBe(false);
    expect(screen.getByRole('dialog', { name: 'Move this photo to the trash?' })).toBeInTheDocument();
    // The confirmation has the keys now: arrows leave the cursor alone.
    key('ArrowRight');
    expect(cursorName()).toBe('img0.jpg');
  });

  it('leaves the arrows to the similarity slider while it has the focus', async () => {
    await scanned(twoGroups());
    await flush(200);
    const slider = screen.getByRole('slider');
    slider.focus();
    expect(key('ArrowRight')).toBe(true);
    expect(cursorName()).toBeNull();
  });

  it('is off on the blurry tab and while the viewer is open', async () => {
    await scanned(twoGroups());
    await flush(200);
    fireEvent.click(screen.getAllByRole('button', { name: 'View larger' })[3]);
    expect(screen.getByRole('dialog', { name: 'img3.jpg' })).toBeInTheDocument();
    key('ArrowDown');
    expect(cursorName()).toBeNull();
    fireEvent.keyDown(window, { key: 'Escape' });
    click('Blurry 0');
    key('ArrowDown');
    click('Duplicates 2');
    expect(cursorName()).toBeNull();
  });
});

describe('keys behind overlays and on focused controls', () => {
  const cursorName = () => document.querySelector('[data-cursor="true"] .name')?.textContent ?? null;
  const keptNames = () => [...document.querySelectorAll('.photo-card.keep .name')].map((n) => n.textContent);
  const blur = () => (document.activeElement as HTMLElement | null)?.blur();

  // Each opens an overlay over the duplicates tab, whose cursor sits on img1.
  const overlays: Array<[string, () => Promise<void>]> = [
    ['the guide', async () => void click('How it works')],
    ['the move confirmation', async () => void click('Move 2 photos to trash')],
    ['the viewer', async () => void fireEvent.click(screen.getAllByRole('button', { name: 'View larger' })[3])],
    [
      'the empty-trash confirmation',
      async () => {
        click('Trash 1');
        await flush();
        click('Empty the trash');
        // A drop brings the results back while the confirmation stays up.
        act(() => void fakeShell.drag({ type: 'drop', paths: ['/photos'] }));
        await flush(200);
      },
    ],
  ];

  it.each(overlays)('do nothing behind %s, and leave the keys their defaults', async (_, openOverlay) => {
    await scanned(twoGroups(), [batch('1', 1)]);
    await flush(200);
    key('ArrowRight');
    expect(cursorName()).toBe('img1.jpg');
    await openOverlay();
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    // With the focus nowhere in particular, only the overlay itself stops the keys.
    blur();
    const defaults = ['ArrowRight', 'ArrowDown', 'Enter', ' ', 't'].map((k) => [k, key(k)]);
    expect(defaults).toEqual([['ArrowRight', true], ['ArrowDown', true], ['Enter', true], [' ', true], ['t', true]]);
    expect(cursorName()).toBe('img1.jpg');
    expect(keptNames()).toEqual(['img0.jpg', 'img3.jpg']);
    expect(fakeShell.callsOf('trash_photos')).toEqual([]);
  });

  it('Escape closes the guide and leaves the cursor where it was', async () => {
    await scanned(twoGroups());
    await flush(200);
    key('ArrowRight');
    click('How it works');
    key('Escape');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(cursorName()).toBe('img1.jpg');
  });

  // A control with the focus keeps the keys it handles itself; the others still move the cursor.
  it.each<[string, () => HTMLElement, boolean]>([
    ['a move button', () => screen.getByRole('button', { name: 'Move 2 photos to trash' }), false],
    ['a tab button', () => screen.getByRole('button', { name: 'Blurry 0' }), false],
    ['the theme button', () => screen.getByRole('button', { name: 'Theme: auto' }), false],
    ['the language select', () => screen.getByRole('combobox', { name: 'Language' }), true],
    ['the similarity slider', () => screen.getByRole('slider'), true],
  ])('leave Enter and Space to %s', async (_, control, takesAll) => {
    await scanned(twoGroups());
    await flush(200);
    control().focus();
    expect(document.activeElement).toBe(control());
    expect([key('Enter'), key(' ')]).toEqual([true, true]);
    expect(keptNames()).toEqual(['img0.jpg', 'img3.jpg']);
    expect(key('ArrowRight')).toBe(takesAll);
    expect(cursorName()).toBe(takesAll ? null : 'img1.jpg');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('Enter on the view-larger control opens the viewer and keeps nothing', async () => {
    await scanned(twoGroups());
    await flush(200);
    const expand = screen.getAllByRole('button', { name: 'View larger' })[1];
    expand.focus();
    fireEvent.keyDown(expand, { key: 'Enter' });
    expect(screen.getByRole('dialog', { name: 'img1.jpg' })).toBeInTheDocument();
    expect(keptNames()).toEqual(['img0.jpg', 'img3.jpg']);
    expect(cursorName()).toBeNull();
  });

  it('moves the focus with the cursor while a photo card has it, so Enter on it keeps the marked photo', async () => {
    await scanned(twoGroups());
    await flush(200);
    const cards = () => [...document.querySelectorAll<HTMLElement>('.photo-card')];
    cards()[0].focus();
    key('ArrowDown');
    key('ArrowRight');
    expect(cursorName()).toBe('img3.jpg');
    expect(document.activeElement).toBe(cards()[3]);
    // Without a card in focus the focus stays where it is.
    screen.getByRole('button', { name: 'Blurry 0' }).focus();
    key('ArrowRight');
    expect(cursorName()).toBe('img4.jpg');
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Blurry 0' }));
  });
});

describe('a new scan over open overlays', () => {
  const next = () => scanResult(3, [group([1, 2])], [photo(0, { path: '/b/x0.jpg', name: 'x0.jpg' }), photo(1, { path: '/b/x1.jpg', name: 'x1.jpg' }), photo(2, { path: '/b/x2.jpg', name: 'x2.jpg' })]);

  it.each<[string, () => void]>([
    ['the move confirmation', () => void click('Move 2 photos to trash')],
    ['the viewer', () => void fireEvent.click(screen.getAllByRole('button', { name: 'View larger' })[2])],
  ])('closes %s and forgets its photos', async (_, openOverlay) => {
    await scanned(twoGroups());
    await flush(200);
    openOverlay();
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    const scan = fakeShell.defer('scan_folder');
    act(() => void fakeShell.drag({ type: 'drop', paths: ['/b'] }));
    await flush();
    expect(document.querySelector('main')).toHaveClass('scanning');
    expect(screen.queryByRole('dialog')).toBeNull();
    fakeShell.handle('regroup', next);
    scan.resolve(3);
    await flush(500);
    expect(screen.getByRole('button', { name: 'Duplicates 1' })).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(fakeShell.callsOf('trash_photos')).toEqual([]);
    // The next move offers photos of the new scan only.
    click('Move 1 photo to trash');
    expect(within(screen.getByRole('dialog')).getAllByRole('button', { pressed: true }).map((b) => b.title)).toEqual(['/b/x2.jpg']);
  });
});

describe('detail viewer from the duplicates tab', () => {
  it('opens on the group without changing the kept photo, keeps from the viewer and closes on a regroup', async () => {
    await scanned(twoGroups());
    await flush(200);
    fireEvent.click(screen.getAllByRole('button', { name: 'View larger' })[2]);
    const viewer = screen.getByRole('dialog', { name: 'img2.jpg' });
    expect(within(viewer).getByText('1 / 3')).toBeInTheDocument();
    expect(document.querySelectorAll('.photo-card.keep .name')[1]).toHaveTextContent('img3.jpg');
    fireEvent.click(within(viewer).getByRole('button', { name: 'Keep this one' }));
    expect(within(viewer).getByRole('button', { name: 'Kept' })).toBeDisabled();
    expect(document.querySelectorAll('.photo-card.keep .name')[1]).toHaveTextContent('img2.jpg');
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(within(viewer).getByRole('button', { name: 'Keep this one' })).toBeEnabled();

    fireEvent.change(screen.getByRole('slider'), { target: { value: '8' } });
    await flush(200);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('walks the blurry then borderline photos and has no keep button from the blurry tab', async () => {
    const photos = [photo(0, { blur: 1 }), photo(1, { blur: 2 }), photo(2, { blur: 100 }), photo(3, { blur: 4 })];
    await scanned(scanResult(4, [], photos));
    await flush(200);
    click('Blurry 0');
    // At threshold 2 the score 1 is blurry and the band up to 5 holds the scores 2 and 4.
    fireEvent.change(screen.getByRole('slider'), { target: { value: '2' } });
    fireEvent.click(screen.getAllByRole('button', { name: 'View larger' })[2]);
    const viewer = screen.getByRole('dialog', { name: 'img3.jpg' });
    expect(within(viewer).getByText('3 / 3')).toBeInTheDocument();
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(screen.getByRole('dialog', { name: 'img0.jpg' })).toBeInTheDocument();
    expect(within(viewer).queryByRole('button', { name: 'Keep this one' })).toBeNull();
  });
});

describe('focus inside the open viewer, guide and modals', () => {
  const behind = () => document.querySelector('.behind')!;
  const focused = () => document.activeElement as HTMLElement;
  const nameOf = (el: Element) => el.getAttribute('aria-label') ?? el.textContent;
  const tab = (shiftKey = false) => fireEvent.keyDown(focused(), { key: 'Tab', shiftKey });

  // Each overlay: how it opens from a control that has the focus, where the
  // focus lands, the cycle of Tab through it, and how it closes.
  const overlays: Array<[string, () => HTMLElement, string, string[], () => void]> = [
    [
      'the viewer',
      () => screen.getAllByRole('button', { name: 'View larger' })[2],
      'img2.jpg',
      ['100 %', 'Zoom in', 'Keep this one', 'Close', 'Previous', 'Next'],
      () => key('Escape'),
    ],
    [
      'the move confirmation',
      () => screen.getByRole('button', { name: 'Move 2 photos to trash' }),
      'Cancel',
      ['✕img2.jpg3 kB', '✕img4.jpg5 kB', 'Cancel', 'Move 2 photos'],
      () => click('Cancel'),
    ],
    ['the guide', () => screen.getByRole('button', { name: 'How it works' }), 'Got it', ['Got it'], () => click('Got it')],
  ];

  it.each(overlays)('%s takes the focus, keeps Tab inside, makes the page behind inert and gives the focus back', async (name, opener, first, cycle, close) => {
    await scanned(twoGroups());
    await flush(200);
    expect(behind()).not.toHaveAttribute('inert');
    const from = opener();
    from.focus();
    fireEvent.click(from);
    await flush();
    const dialog = screen.getByRole('dialog');
    expect(nameOf(focused())).toBe(first);
    // The viewer's opaque ground covers the page, which goes inert once the
    // viewer's first frame is drawn; a modal's page goes inert with the modal.
    if (name === 'the viewer') {
      expect(behind()).not.toHaveAttribute('inert');
      await nextFrame();
      await nextFrame();
    }
    expect(behind()).toHaveAttribute('inert');

    // Round and round the dialog's controls in document order, from where the
    // focus landed (the viewer's root, no stop of the cycle, comes before its first control).
    const at = cycle.indexOf(first);
    const step = (i: number) => cycle[(((at + i) % cycle.length) + cycle.length) % cycle.length];
    const forward: string[] = [];
    for (let i = 0; i < 25; i++) {
      tab();
      expect(dialog.contains(focused())).toBe(true);
      forward.push(nameOf(focused())!);
    }
    expect(forward).toEqual(Array.from({ length: 25 }, (_, i) => step(i + 1)));
    const backward: string[] = [];
    for (let i = 0; i < cycle.length + 1; i++) {
      tab(true);
      expect(dialog.contains(focused())).toBe(true);
      backward.push(nameOf(focused())!);
    }
    expect(backward).toEqual(Array.from({ length: cycle.length + 1 }, (_, i) => step(24 - i)));
    expect(behind().contains(focused())).toBe(false);

    close();
    await flush();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(behind()).not.toHaveAttribute('inert');
    expect(focused()).toBe(from);
  });

  it('steps Tab back into the viewer when its focused control went away', async () => {
    await scanned(twoGroups());
    await flush(200);
    fireEvent.click(screen.getAllByRole('button', { name: 'View larger' })[2]);
    const viewer = screen.getByRole('dialog', { name: 'img2.jpg' });
    // The viewer's root has the focus, so the first Tab goes to its first control.
    expect(focused()).toBe(viewer);
    tab();
    expect(nameOf(focused())).toBe('100 %');
    screen.getByRole('button', { name: 'Next' }).focus();
    // Zooming in takes the step buttons away, and the focus with them.
    key('+');
    await flush();
    expect(within(viewer).queryByRole('button', { name: 'Next' })).toBeNull();
    expect(viewer.contains(focused())).toBe(false);
    tab(true);
    expect(nameOf(focused())).toBe('Close');
  });

  it('the empty-trash modal gives the focus back to the empty button', async () => {
    await scanned(twoGroups(), [batch('1', 2)]);
    await flush(200);
    click('Trash 2');
    await flush();
    const empty = screen.getByRole('button', { name: 'Empty the trash' });
    empty.focus();
    fireEvent.click(empty);
    await flush();
    const dialog = screen.getByRole('dialog', { name: 'Delete for good?' });
    expect(behind()).toHaveAttribute('inert');
    expect(nameOf(focused())).toBe('Cancel');
    tab();
    expect(nameOf(focused())).toBe('Delete permanently');
    tab();
    expect(nameOf(focused())).toBe('Cancel');
    tab(true);
    expect(dialog.contains(focused())).toBe(true);
    key('Escape');
    await flush();
    expect(focused()).toBe(empty);
  });
});
