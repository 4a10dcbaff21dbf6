// Journey 2: the fixture folder dropped on the window: the scanning view with its
// counter and bar, then the results on the duplicates tab with every group the
// fixture implies, nothing of the bundle, the link or the broken files in them,
// and the reclaimable size in the summary.
import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import path from 'node:path';
import { fixture, photoCopy } from '../lib/fixture.mjs';
import { startTavrek } from '../lib/user.mjs';

// Records every state of the scanning view as it changes: label, counter, bar.
function watchScanning() {
  window.__scanViews = [];
  const seen = window.__scanViews;
  new MutationObserver(() => {
    const view = document.querySelector('main.scanning');
    if (!view) return;
    const bar = view.querySelector('.progress');
    const state = {
      label: view.querySelector('.label')?.textContent,
      counter: view.querySelector('.counter')?.textContent ?? null,
      indeterminate: bar.classList.contains('indeterminate'),
      width: bar.querySelector('i').style.width,
    };
    const last = seen[seen.length - 1];
    if (!last || JSON.stringify(last.state) !== JSON.stringify(state))
      seen.push({ state, progressHeard: (window.__e2e?.['scan-progress'] ?? []).length });
  }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
}

describe('user: drop a folder and read the results', function () {
  const fx = fixture();
  const copy = photoCopy(fx);
  let t;
  let result;
  before(async () => {
    t = await startTavrek({ journey: 'scan-results', env: copy.env });
    await t.closeGuide();
    await t.app.record('scan-progress');
  });
  after(async () => {
    await t?.stop();
    copy.remove();
  });

  it('shows the scanning view with its label, counter and bar while the scan runs', async () => {
    await t.run(watchScanning);
    const started = Date.now();
    await t.drop(copy.photos);
    await t.until(() => !!document.querySelector('main.scanning'));
    await t.shot('scanning', { settle: 0 });
    await t.waitResults();
    console.log(`      drop to results: ${Date.now() - started} ms`);

    const seen = await t.run(() => window.__scanViews);
    const views = seen.map((s) => s.state);
    assert.ok(views.length >= 2, `saw ${views.length} states of the scanning view`);
    // Until the first progress event the view is the indexing one. On a busy
    // machine the page may hear progress before it first draws the view; then
    // the indexing state is never on screen and there is nothing to check.
    const indexing = { label: 'Indexing files…', counter: null, indeterminate: true, width: '' };
    for (const s of seen.filter((s) => s.progressHeard === 0)) assert.deepEqual(s.state, indexing);
    const progress = await t.app.recorded('scan-progress');
    const analysing = progress.filter((p) => p.phase === 2);
    assert.ok(analysing.length > 0);
    assert.equal(analysing.at(-1).total, fx.localPhotos);
    // Every counter shown matches its bar, and the analysing phase counts the local photos.
    for (const v of views.filter((v) => v.counter !== null)) {
      const [done, total] = v.counter.split(' / ').map(Number);
      assert.equal(v.indeterminate, false);
      assert.ok(Math.abs(parseFloat(v.width) - (done / total) * 100) < 1e-3, `bar ${v.width} for ${v.counter}`);
    }
    const scoring = views.filter((v) => v.label === 'Scoring sharpness and similarity…' && v.counter);
    assert.ok(scoring.length > 0, 'the analysing phase was shown with its counter');
    assert.ok(scoring.every((v) => v.counter.endsWith(` / ${fx.localPhotos}`)));
  });

  it('opens the results on the duplicates tab with the exact and similar groups of the fixture', async () => {
    assert.equal(await t.text('.tab.on'), `Duplicates ${fx.groups.length}`);
    const shown = await t.groups();
    assert.equal(shown.length, fx.groups.length);
    const byFirst = new Map(shown.map((g) => [g.paths.slice().sort()[0], g]));
    for (const [i, g] of shown.entries()) assert.match(g.label, new RegExp(`^Group ${i + 1} of ${fx.groups.length} · `));
    for (const want of fx.groups) {
      const members = want.members.map(copy.abs).sort();
      const got = byFirst.get(members[0]);
      assert.ok(got, `a group of ${want.members.join(', ')}`);
      assert.deepEqual(got.paths.slice().sort(), members);
      assert.match(got.label, want.kind === 'exact' ? / · exact duplicates$/ : / · similar · ~100%$/);
      assert.ok(got.kept >= 0, 'one photo is marked as kept');
      if (want.keeper) assert.equal(got.paths[got.kept], copy.abs(want.keeper));
      const others = want.members.length - 1;
      assert.equal(got.move, `Move ${others} ${others === 1 ? 'photo' : 'photos'} to trash`);
    }
    result = (await t.invoke('regroup', { threshold: 6 })).ok;
    assert.equal(result.total_files, fx.localPhotos);
    await t.shot('results');
  });

  it('leaves the bundle, the link and the broken files out of every group', async () => {
    const inGroups = new Set((await t.groups()).flatMap((g) => g.paths));
    for (const rel of [...fx.notWalked, ...fx.undecodable]) assert.ok(!inGroups.has(copy.abs(rel)), `${rel} is in no group`);
    // The bundle's photo, the link and the placeholder are not even walked; the
    // broken files are photos of the scan, without a score.
    const listed = new Map(result.photos.map((p) => [p.path, p]));
    for (const rel of fx.notWalked) assert.ok(!listed.has(copy.abs(rel)), `${rel} is not scanned`);
    for (const rel of fx.undecodable) assert.equal(listed.get(copy.abs(rel))?.blur, null, `${rel} is listed without a score`);
  });

  it('shows the reclaimable size in the summary: all but the kept photo of every group', async () => {
    const shown = await t.groups();
    const reclaim = shown.reduce(
      (n, g) => n + g.paths.reduce((m, p, i) => m + (i === g.kept ? 0 : statSync(p).size), 0),
      0,
    );
    assert.equal(result.reclaimable_bytes, reclaim);
    const size = await t.formatBytes(reclaim);
    assert.equal(await t.text('.summary .text'), `${fx.groups.length} duplicate groups · ${size} reclaimable`);
  });

  it('shows RAW and HEIF photos by their previews, the RAW with its kind, the turned photo upright', async () => {
    const cards = await t.run(() =>
      Object.fromEntries(
        [...document.querySelectorAll('.photo-card')].map((c) => [
          c.querySelector('.name').title,
          { meta: [...c.querySelectorAll('.meta')].map((m) => m.textContent), src: c.querySelector('img').getAttribute('src') },
        ]),
      ),
    );
    const raw = cards[copy.abs(fx.raw)];
    assert.equal(raw.meta[0], `${path.basename(fx.raw)}DNG`);
    assert.ok(raw.meta[1].startsWith('Jun 5, 2021'), raw.meta[1]);
    const previews = encodeURIComponent(path.join(t.home.previewsDir, path.sep));
    assert.ok(raw.src.includes(previews), `the RAW shows its grid preview: ${raw.src}`);
    assert.ok(cards[copy.abs(fx.heif)].src.includes(previews), 'the HEIF shows its grid preview');
    assert.equal(cards[copy.abs(fx.turned)].meta[0], `${path.basename(fx.turned)}1600 × 1200`);

    // The RAW's card, scrolled into view: its preview loads, upright and 5:4 like the sensor.
    await t.run((p) => [...document.querySelectorAll('.photo-card .name')].find((n) => n.title === p).scrollIntoView({ block: 'center' }), copy.abs(fx.raw));
    const img = await t.until(
      (p) => {
        const card = [...document.querySelectorAll('.photo-card')].find((c) => c.querySelector('.name').title === p);
        const i = card.querySelector('img');
        return i.complete && i.naturalWidth > 0 ? [i.naturalWidth, i.naturalHeight] : null;
      },
      [copy.abs(fx.raw)],
    );
    assert.equal(img[0] / img[1], fx.rawSensor[0] / fx.rawSensor[1]);
    await t.shot('raw-group');
  });

  // WebKitGTK has no TIFF decoder: a TIFF photo's card shows its grid preview JPEG.
  it('shows a thumbnail for the TIFF photo', async () => {
    const tiff = copy.abs('formats/YellowFlower.tif');
    await t.run((p) => [...document.querySelectorAll('.photo-card .name')].find((n) => n.title === p).scrollIntoView({ block: 'center' }), tiff);
    const loaded = await t.until(
      (p) => {
        const i = [...document.querySelectorAll('.photo-card')].find((c) => c.querySelector('.name').title === p).querySelector('img');
        return i.complete ? { width: i.naturalWidth } : null;
      },
      [tiff],
    );
    assert.ok(loaded.width > 0, 'the TIFF thumbnail decoded');
  });
});
