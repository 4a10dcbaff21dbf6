// Asks the shell for card-size pictures before a grid needs them. The shell
// makes a card on first request and keeps it on disk, so a card asked for while
// the user looks at one tab is drawn at once when the other tab or the next
// screen of groups comes up. The pictures are fetched and let go, never decoded:
// only the shell's file is wanted, not pixels held by the page.
import { useEffect, useMemo } from 'react';
import { blurLists, scoredPhotos } from './blur';
import { cardSrc } from './shell';
import type { ScanResult } from './types';

/** How long the results view is on screen before warming starts: the cards in view go first. */
export const WARM_DELAY_MS = 1000;
/**
 * Warming requests in flight at once. The shell serves the newest request
 * first, so a card the view asks for is never stuck behind these.
 */
export const WARM_CONCURRENCY = 2;
/** About as many cells as the blurry tab's first screen holds. */
export const BLURRY_FIRST_SCREEN = 40;

/**
 * The files whose cards to ask for, soonest needed first: the blurry tab's first
 * screen, the duplicates tab's photos group by group, then the rest of the
 * blurry tab. Each file once.
 */
export function warmOrder(result: ScanResult, blurThreshold: number, firstScreen = BLURRY_FIRST_SCREEN): string[] {
  const { blurry, borderline } = blurLists(scoredPhotos(result.photos), blurThreshold);
  // The tab shows its borderline row right after the blurry photos.
  const blurTab = [...blurry, ...borderline].map((s) => s.photo.preview);
  const grouped = result.groups.flatMap((g) => g.indices.map((i) => result.photos[i].preview));
  return [...new Set([...blurTab.slice(0, firstScreen), ...grouped, ...blurTab.slice(firstScreen)])];
}

/** Fetches one item; settles when done (or failed), or soon after `signal` aborts. */
export type Loader<T> = (item: T, signal: AbortSignal) => Promise<unknown>;

/**
 * Runs `load` over `items` in order, at most `concurrency` at once; a failed
 * item is passed over. The returned function stops it: nothing more starts,
 * and the loads in flight are aborted.
 */
export function runQueue<T>(items: readonly T[], load: Loader<T>, concurrency: number): () => void {
  const stop = new AbortController();
  let next = 0;
  const worker = async () => {
    while (!stop.signal.aborted && next < items.length) {
      const item = items[next++];
      try {
        await load(item, stop.signal);
      } catch {
        // A card the shell cannot make is the grid's concern, not the warming's.
      }
    }
  };
  for (let i = 0; i < Math.min(concurrency, items.length); i++) void worker();
  return () => stop.abort();
}

/**
 * Fetches a file's card through a detached image element and lets it go at
 * once: without decode() the web view only loads the file, and a removed source
 * holds nothing.
 */
export function loadCard(path: string, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    const img = new Image();
    const done = () => {
      img.onload = img.onerror = null;
      signal.removeEventListener('abort', done);
      img.removeAttribute('src');
      resolve();
    };
    if (signal.aborted) return resolve();
    img.onload = img.onerror = done;
    signal.addEventListener('abort', done);
    img.src = cardSrc(path);
  });
}

/**
 * Warms the cards of `result` while `active` (the results view is shown): after
 * a pause, and anew after a pause whenever the list to warm changes.
 */
export function useWarmCards(result: ScanResult | null, blurThreshold: number, active: boolean, load: Loader<string> = loadCard) {
  const order = useMemo(() => (result ? warmOrder(result, blurThreshold) : []), [result, blurThreshold]);
  // A regroup that brings back the same photos in the same order goes on where it was.
  const key = order.join('\n');
  useEffect(() => {
    if (!active || order.length === 0) return;
    let stop: (() => void) | undefined;
    const timer = setTimeout(() => {
      stop = runQueue(order, load, WARM_CONCURRENCY);
    }, WARM_DELAY_MS);
    return () => {
      clearTimeout(timer);
      stop?.();
    };
    // Keyed by the list's content: `order` is a new array after every regroup.
  }, [active, key, load]);
}
