import { act, fireEvent, render, screen } from '@testing-library/react';
import App from './App';
import i18n from './i18n';
import { fakeShell } from './test/fakeShell';
import { stubDecode } from './testing/decode';
import { batch, group, photo, scanResult } from './testing/fixtures';
import type { ScanResult } from './types';
import { WARM_DELAY_MS, runQueue, warmOrder } from './warmCards';

vi.mock('./shell', () => import('./test/fakeShell'));

const card = (path: string) => 'asset://localhost/' + encodeURIComponent(path) + '?card';

/** Photos 0… with the given sharpness scores (null: not scored). */
function scored(blurs: Array<number | null>, groups: ScanResult['groups'] = []): ScanResult {
  return scanResult(blurs.length, groups, blurs.map((blur, i) => photo(i, { blur, preview: `/previews/p${i}.jpg` })));
}
const previews = (indices: number[]) => indices.map((i) => `/previews/p${i}.jpg`);
const range = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => from + i);

describe('warmOrder', () => {
  // Threshold 50 throughout: below it is blurry, below 125 borderline.
  it.each([
    {
      name: 'the blurry tab as it sorts, then the groups in order, each photo once',
      blurs: [40, 100, 10, 200, 30, 300, null],
      groups: [group([3, 1]), group([5, 0, 6])],
      firstScreen: 40,
      want: [2, 4, 0, 1, 3, 5, 6],
    },
    {
      name: 'the blurry first screen, then the groups, then the rest of the blurry tab',
      blurs: [1, 2, 3, 4, 5, 400, 500, 600],
      groups: [group([6, 7]), group([4, 5])],
      firstScreen: 2,
      want: [0, 1, 6, 7, 4, 5, 2, 3],
    },
    {
      name: 'the borderline row closes the blurry tab',
      blurs: [60, 5, 600, 80, 20],
      groups: [group([2, 0])],
      firstScreen: 3,
      want: [1, 4, 0, 2, 3],
    },
    { name: 'nothing scored and no groups', blurs: [null, null], groups: [], firstScreen: 40, want: [] },
  ])('$name', ({ blurs, groups, firstScreen, want }) => {
    expect(warmOrder(scored(blurs, groups), 50, firstScreen)).toEqual(previews(want));
  });
});

describe('runQueue', () => {
  it('runs the items in order, so many at once, past a failure, and stops when told', async () => {
    const running = new Map<number, { resolve: () => void; reject: () => void; signal: AbortSignal }>();
    const started: number[] = [];
    let most = 0;
    const stop = runQueue(
      range(0, 8),
      (item, signal) =>
        new Promise<void>((resolve, reject) => {
          started.push(item);
          running.set(item, { resolve, reject, signal });
          most = Math.max(most, running.size);
        }).finally(() => running.delete(item)),
      3,
    );
    const settle = async (item: number, ok: boolean) => {
      const r = running.get(item)!;
      if (ok) r.resolve();
      else r.reject();
      await Promise.resolve();
      await Promise.resolve();
      await Promise.resolve();
    };
    expect(started).toEqual([0, 1, 2]);
    await settle(1, false);
    await settle(0, true);
    expect(started).toEqual([0, 1, 2, 3, 4]);
    const inFlight = [...running.values()];
    stop();
    expect(inFlight.map((r) => r.signal.aborted)).toEqual([true, true, true]);
    for (const item of [...running.keys()]) await settle(item, true);
    expect(started).toEqual([0, 1, 2, 3, 4]);
    expect(most).toBe(3);
  });
});

describe('card warming in the page', () => {
  // jsdom fetches no picture: the test says when each warming request is done.
  let made: HTMLImageElement[];
  let decodes: ReturnType<typeof stubDecode>;
  beforeEach(async () => {
    vi.useFakeTimers();
    made = [];
    vi.stubGlobal('Image', function Image() {
      const img = document.createElement('img');
      made.push(img);
      return img;
    });
    // jsdom has no scrolling; the windowed lists ask for it.
    vi.stubGlobal('scrollTo', () => {});
    decodes = stubDecode();
    fakeShell.handle('list_trash', () => [batch('1700000000000', 1)]);
    await i18n.changeLanguage('en');
    localStorage.setItem('tavrek-guide-seen', '1');
    localStorage.setItem('tavrek-last-folder', '/photos');
  });
  afterEach(() => {
    decodes.restore();
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  async function flush(ms = 0) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
    });
  }
  const inFlight = () => made.filter((img) => img.hasAttribute('src'));
  const requested = () => made.map((img) => img.dataset.asked);
  /** Notes each new request's file, for the order, before a settle takes it off. */
  const note = () => {
    for (const img of made) if (img.dataset.asked === undefined) img.dataset.asked = img.getAttribute('src') ?? '';
  };
  /** Answers the oldest request in flight, as loaded or as failed. */
  async function answer(event: 'load' | 'error') {
    note();
    inFlight()[0].dispatchEvent(new Event(event));
    await flush();
    note();
  }

  // Photos 0–2 blurry (threshold 25 from the median 100), two groups of sharp ones.
  const first = () => scored([1, 3, 2, 100, 100, 100, 100, 100], [group([3, 4]), group([7, 6, 5])]);

  async function showResults(result: ScanResult) {
    let reply = result;
    // A new record for every reply, as the shell's JSON makes.
    fakeShell.handle('regroup', () => structuredClone(reply));
    const view = render(<App />);
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Scan photos again' }));
    await flush();
    return { view, regroupWith: (next: ScanResult) => (reply = next) };
  }

  it('waits, then fetches the blurry tab first and the groups next, two at a time, without decoding', async () => {
    await showResults(first());
    await flush(WARM_DELAY_MS - 1);
    expect(made).toEqual([]);
    await flush(1);
    note();
    expect(requested()).toEqual(previews([0, 2]).map(card));
    let most = 0;
    for (let i = 0; inFlight().length > 0; i++) {
      most = Math.max(most, inFlight().length);
      await answer(i % 3 === 1 ? 'error' : 'load');
    }
    expect(requested()).toEqual(previews([0, 2, 1, 3, 4, 7, 6, 5]).map(card));
    expect(most).toBe(2);
    // Fetched and let go: none decoded, none held.
    expect(decodes.asked()).toEqual([]);
    expect(inFlight()).toEqual([]);
  });

  it('goes on through a regroup that brings back the same photos, and starts over after one that does not', async () => {
    const { regroupWith } = await showResults(first());
    await flush(WARM_DELAY_MS);
    await answer('load');
    const before = inFlight();
    expect(before).toHaveLength(2);

    fireEvent.change(screen.getByRole('slider'), { target: { value: '7' } });
    await flush(1000);
    expect(fakeShell.callsOf('regroup').at(-1)).toEqual({ threshold: 7 });
    expect(inFlight()).toEqual(before);

    regroupWith(scored([1, 3, 2, 100, 100, 100, 100, 100], [group([5, 6])]));
    fireEvent.change(screen.getByRole('slider'), { target: { value: '8' } });
    await flush(200);
    expect(fakeShell.callsOf('regroup').at(-1)).toEqual({ threshold: 8 });
    expect(inFlight()).toEqual([]);
    const dropped = made.length;
    await flush(WARM_DELAY_MS - 1);
    expect(made).toHaveLength(dropped);
    await flush(1);
    while (inFlight().length > 0) await answer('load');
    expect(requested().slice(dropped)).toEqual(previews([0, 2, 1, 5, 6]).map(card));
  });

  it.each([
    { name: 'leaving for the home screen', leave: () => fireEvent.click(screen.getByRole('button', { name: 'Scan another folder' })) },
    { name: 'opening the trash', leave: () => fireEvent.click(screen.getByRole('button', { name: /^Trash/ })) },
    { name: 'closing the page', leave: (view: { unmount: () => void }) => view.unmount() },
  ])('stops on $name, dropping what is in flight', async ({ leave }) => {
    const { view } = await showResults(first());
    await flush(WARM_DELAY_MS);
    expect(inFlight()).toHaveLength(2);
    act(() => leave(view));
    expect(inFlight()).toEqual([]);
    const count = made.length;
    await flush(WARM_DELAY_MS * 5);
    expect(made).toHaveLength(count);
  });

  it('warms nothing while a scan runs', async () => {
    fakeShell.handle('regroup', () => first());
    const scan = fakeShell.defer('scan_folder');
    render(<App />);
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Scan photos again' }));
    await flush(WARM_DELAY_MS * 3);
    expect(made).toEqual([]);
    scan.resolve(8);
    await flush();
    expect(made).toEqual([]);
    await flush(WARM_DELAY_MS);
    expect(made).toHaveLength(2);
  });
});
