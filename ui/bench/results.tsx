// Rendering cost of the results view on a large scan, in jsdom:
//   NODE_ENV=production npx vite-node --mode production bench/results.tsx [rounds]
// 100,000 photos in 2,000 groups of 2 to 5 photos (7,000 cards); the blurry tab
// over the same photos. Prints medians in ms, and each as a ratio against a
// reference that builds the same number of cards with the bare DOM in the same
// run, since jsdom is far slower than the real web view and the machine is shared.
// "same" re-renders the blurry tab with unchanged props; "slider" moves the
// sharpness threshold by one, which adds about 250 cells.
import { JSDOM } from 'jsdom';

const dom = new JSDOM('<!doctype html><html><body><div id="root"></div></body></html>', { url: 'http://localhost/' });
const g = globalThis as Record<string, unknown>;
for (const k of ['window', 'document', 'navigator', 'localStorage', 'HTMLElement', 'Element', 'Node', 'Event', 'KeyboardEvent', 'MouseEvent']) {
  g[k] = (dom.window as unknown as Record<string, unknown>)[k];
}
g.IS_REACT_ACT_ENVIRONMENT = false;

const PHOTOS = 100_000;
const GROUPS = 2_000;
const rounds = Number(process.argv[2] ?? 5);

async function main() {
  const { createElement } = await import('react');
  const { createRoot } = await import('react-dom/client');
  const { flushSync } = await import('react-dom');
  await import('../src/i18n');
  const { DuplicatesTab } = await import('../src/components/DuplicatesTab');
  const { BlurryTab } = await import('../src/components/BlurryTab');
  const { ResultsView } = await import('../src/components/ResultsView');
  const { blurStatistics } = await import('../src/blur');
  type ScanResult = import('../src/types').ScanResult;

  // A fixed pseudo-random sequence, so every run scores the same photos.
  let seed = 42;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const photos = Array.from({ length: PHOTOS }, (_, i) => ({
    path: `/photos/${Math.floor(i / 500)}/IMG_${i}.jpg`,
    name: `IMG_${i}.jpg`,
    size: 2_000_000 + Math.floor(random() * 3_000_000),
    width: 4032,
    height: 3024,
    taken: 1_600_000_000 + i * 60,
    blur: random() < 0.02 ? null : random() * 400,
    preview: `/photos/${Math.floor(i / 500)}/IMG_${i}.jpg`,
    kind: i % 7 === 0 ? 'NEF' : null,
  }));
  const groups = [];
  let next = 0;
  for (let k = 0; k < GROUPS; k++) {
    const size = 2 + (k % 4);
    groups.push({ indices: Array.from({ length: size }, (_, j) => next + j * 13), suggested: k % size, kind: k % 3 ? 'similar' : 'exact', similarity: 90 } as const);
    next += size * 13;
  }
  const view: ScanResult = { photos, groups: groups.map((x) => ({ ...x, indices: [...x.indices] })), reclaimable_bytes: 9e9, total_files: PHOTOS };
  const cards = view.groups.reduce((n, x) => n + x.indices.length, 0);
  const stats = blurStatistics(photos.flatMap((p) => (p.blur === null ? [] : [p.blur])));
  const noop = () => {};
  const kept = view.groups.map((x) => x.suggested);

  const results = (tab: 'duplicates' | 'blur', child: unknown) =>
    createElement(ResultsView, {
      result: view, tab, blurryCount: 0, offlineCount: 0, offlineBytes: 0, downloadProgress: null, stalled: null, error: null,
      onBack: noop, onDownload: noop, onTab: noop, children: child as never,
    });
  const duplicates = (k: number[]) =>
    results('duplicates', createElement(DuplicatesTab, { view, kept: k, simThreshold: 6, cursor: null, onKeep: noop, onSimThreshold: noop, onTrashGroup: noop, onExpand: noop }));
  const selected = new Set<number>();
  const blurry = (threshold: number) =>
    results('blur', createElement(BlurryTab, {
      view, threshold, max: stats.max, median: stats.median, selected, onThreshold: noop, onToggle: noop,
      onSelectAll: noop, onClear: noop, onTrashSelected: noop, onExpand: noop,
    }));

  const time = (f: () => void) => {
    const t0 = performance.now();
    f();
    return performance.now() - t0;
  };
  const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const samples: Record<string, number[]> = { reference: [], duplicates: [], keep: [], blurry: [], same: [], slider: [] };
  const host = document.getElementById('root')!;

  for (let r = 0; r < rounds; r++) {
    // The same markup as the duplicates tab's cards, built with the bare DOM.
    samples.reference.push(
      time(() => {
        const el = (tag: string, cls: string, text?: string) => {
          const e = document.createElement(tag);
          if (cls) e.className = cls;
          if (text !== undefined) e.textContent = text;
          return e;
        };
        const box = el('main', 'results');
        for (const x of view.groups) {
          const section = el('section', 'group-card');
          const grid = el('div', 'group-grid');
          for (const i of x.indices) {
            const p = photos[i];
            const b = el('button', 'photo-card');
            const thumb = el('div', 'thumb');
            const img = el('img', '') as HTMLImageElement;
            img.src = 'asset://localhost/' + encodeURIComponent(p.preview);
            img.alt = p.name;
            img.setAttribute('loading', 'lazy');
            img.setAttribute('decoding', 'async');
            const expand = el('span', 'expand', '⤢');
            expand.setAttribute('role', 'button');
            expand.tabIndex = 0;
            expand.title = 'View larger';
            thumb.append(img, expand);
            const m1 = el('p', 'meta mono');
            const name = el('span', 'name', p.name);
            name.title = p.path;
            m1.append(name, el('span', '', p.kind ?? `${p.width} × ${p.height}`));
            const m2 = el('p', 'meta mono');
            m2.append(el('span', '', String(p.taken)), el('span', '', String(p.size)));
            b.append(thumb, m1, m2);
            grid.append(b);
          }
          section.append(el('p', 'group-label', 'Group'), grid, el('div', 'group-foot'));
          box.append(section);
        }
        host.append(box);
        box.remove();
      }),
    );

    const root = createRoot(host);
    samples.duplicates.push(time(() => flushSync(() => root.render(duplicates(kept)))));
    const changed = [...kept];
    changed[GROUPS - 1] = (changed[GROUPS - 1] + 1) % view.groups[GROUPS - 1].indices.length;
    samples.keep.push(time(() => flushSync(() => root.render(duplicates(changed)))));
    root.unmount();

    const broot = createRoot(host);
    samples.blurry.push(time(() => flushSync(() => broot.render(blurry(stats.threshold)))));
    // A render with unchanged props shows what reconciling the cells costs by itself.
    samples.same.push(time(() => flushSync(() => broot.render(blurry(stats.threshold)))));
    samples.slider.push(time(() => flushSync(() => broot.render(blurry(stats.threshold + 1)))));
    broot.unmount();
  }

  const blurryCells = photos.filter((p) => p.blur !== null && p.blur < stats.threshold).length;
  const ref = median(samples.reference);
  console.log(`${PHOTOS} photos, ${GROUPS} groups, ${cards} cards, ${blurryCells} blurry cells; ${rounds} rounds; NODE_ENV=${process.env.NODE_ENV}`);
  for (const [name, xs] of Object.entries(samples)) {
    console.log(`${name.padEnd(11)} median ${median(xs).toFixed(1).padStart(8)} ms   ratio to reference ${(median(xs) / ref).toFixed(2)}`);
  }
}

void main();
