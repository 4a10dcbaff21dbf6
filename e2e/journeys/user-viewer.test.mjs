// Journey 6: the detail viewer from a duplicate group and from the blurry tab:
// stepping, zoom, pan, the keep button; a RAW photo upgraded to its full-size
// detail preview.
import assert from 'node:assert/strict';
import path from 'node:path';
import { fixture, photoCopy } from '../lib/fixture.mjs';
import { startTavrek } from '../lib/user.mjs';

// The image's transform as numbers: the pan and the scale.
const transform = (text) => {
  const m = /^translate\((-?[\d.]+)px(?:, (-?[\d.]+)px)?\) scale\(([\d.]+)\)$/.exec(text);
  assert.ok(m, `transform ${text}`);
  return { x: Number(m[1]), y: Number(m[2] ?? 0), scale: Number(m[3]) };
};

const viewer = () => {
  const box = document.querySelector('.lightbox');
  if (!box) return null;
  const img = box.querySelector('.lightbox-stage img');
  const keep = box.querySelector('.lightbox-keep');
  return {
    name: box.querySelector('.lightbox-name').textContent,
    counter: box.querySelector('.lightbox-counter')?.textContent ?? null,
    transform: img.style.transform,
    zoomed: box.querySelector('.lightbox-stage').classList.contains('zoomed'),
    navs: box.querySelectorAll('.lightbox-nav').length,
    level: box.querySelector('.zoom-level').textContent,
    keep: keep ? { text: keep.textContent, disabled: keep.disabled, on: keep.classList.contains('on') } : null,
    src: img.getAttribute('src'),
    loaded: img.complete && img.naturalWidth > 0,
    natural: [img.naturalWidth, img.naturalHeight],
    layout: img.offsetWidth,
    meta: box.querySelector('.lightbox-meta').textContent,
  };
};

describe('user: detail viewer', function () {
  const fx = fixture();
  const copy = photoCopy(fx);
  const storm = fx.groups.find((g) => g.members.includes('resized/Storm-q55.jpg'));
  const meadow = fx.groups.find((g) => g.members.includes(fx.raw));
  let t;
  before(async () => {
    t = await startTavrek({ journey: 'viewer', env: copy.env });
    await t.closeGuide();
    await t.scan(copy.photos);
  });
  after(async () => {
    await t?.stop();
    copy.remove();
  });

  // Opens the viewer from the view-larger control of the card of `file`.
  async function openFromCard(file) {
    const cards = await t.browser.$$('.photo-card');
    for (const card of cards) {
      if ((await card.$('.name').getAttribute('title')) !== file) continue;
      await card.scrollIntoView({ block: 'center' });
      await card.moveTo();
      await card.$('.expand').click();
      await t.until(() => !!document.querySelector('.lightbox'));
      return;
    }
    throw new Error(`no card for ${file}`);
  }

  // The viewer opens on the card-size picture; this waits for the full one.
  const loadedView = () => t.until(() => {
    const v = document.querySelector('.lightbox-stage img');
    return v && !v.getAttribute('src').endsWith('?card') && v.complete && v.naturalWidth > 0;
  });

  it('opens from a group on the chosen photo and steps through the group, round the ends', async () => {
    const g = (await t.groups()).find((x) => x.paths.includes(copy.abs(storm.keeper)));
    const pos = g.kept === 0 ? 1 : 0;
    await openFromCard(g.paths[pos]);
    await loadedView();
    let v = await t.run(viewer);
    assert.equal(v.name, path.basename(g.paths[pos]));
    assert.equal(v.counter, `${pos + 1} / ${g.paths.length}`);
    assert.equal(v.navs, 2);
    assert.deepEqual(v.keep, { text: 'Keep this one', disabled: false, on: false });
    // The kept photo did not change by opening the viewer.
    assert.equal((await t.groups()).find((x) => x.paths.includes(copy.abs(storm.keeper))).kept, g.kept);
    await t.shot('viewer-group');

    await t.keys(['ArrowRight']);
    v = await t.run(viewer);
    assert.equal(v.counter, `${((pos + 1) % g.paths.length) + 1} / ${g.paths.length}`);
    await t.keys(['ArrowLeft']);
    await t.keys(['ArrowLeft']);
    v = await t.run(viewer);
    assert.equal(v.counter, `${((pos - 1 + g.paths.length) % g.paths.length) + 1} / ${g.paths.length}`);
    await t.click('.lightbox-nav.next');
    v = await t.run(viewer);
    assert.equal(v.counter, `${pos + 1} / ${g.paths.length}`);
  });

  it('zooms by the buttons and the keys, with the level in image pixels, and pans by a drag', async () => {
    await loadedView();
    let v = await t.run(viewer);
    assert.deepEqual(transform(v.transform), { x: 0, y: 0, scale: 1 });
    assert.equal(v.level, `${Math.round((v.layout * 100) / v.natural[0])} %`);
    await t.click('.zoom-group button[aria-label="Zoom in"]');
    v = await t.run(viewer);
    assert.deepEqual(transform(v.transform), { x: 0, y: 0, scale: 1.4 });
    assert.equal(v.zoomed, true);
    assert.equal(v.navs, 0, 'no stepping buttons while zoomed');
    assert.equal(v.level, `${Math.round((v.layout * 1.4 * 100) / v.natural[0])} %`);
    await t.keys(['+']);
    v = await t.run(viewer);
    assert.ok(Math.abs(transform(v.transform).scale - 1.96) < 1e-9);

    const img = await t.browser.$('.lightbox-stage img');
    await t.browser
      .action('pointer')
      .move({ origin: img })
      .down()
      .move({ origin: 'pointer', x: 60, y: 30, duration: 100 })
      .move({ origin: 'pointer', x: 60, y: 30, duration: 100 })
      .up()
      .perform();
    v = await t.run(viewer);
    const panned = transform(v.transform);
    assert.deepEqual([panned.x, panned.y], [120, 60], 'the image follows the drag');
    await t.shot('viewer-zoomed-panned');

    await t.keys(['0']);
    v = await t.run(viewer);
    assert.deepEqual(transform(v.transform), { x: 0, y: 0, scale: 1 });
    assert.equal(v.zoomed, false);
  });

  it('keeps the shown photo with the keep button; the group shows it kept after closing', async () => {
    const before = await t.run(viewer);
    await t.click('.lightbox-keep');
    const v = await t.run(viewer);
    assert.deepEqual(v.keep, { text: 'Kept', disabled: true, on: true });
    await t.shot('viewer-kept');
    await t.keys(['Escape']);
    await t.until(() => !document.querySelector('.lightbox'));
    const g = (await t.groups()).find((x) => x.paths.includes(copy.abs(storm.keeper)));
    assert.equal(path.basename(g.paths[g.kept]), before.name);
  });

  it('opens from the blurry tab over the blurry and borderline photos, without a keep button', async () => {
    await t.clickText('.tab', 'Blurry');
    await t.until(() => document.querySelectorAll('.blur-grid .cell').length > 0);
    const cells = await t.run(() => document.querySelectorAll('.blur-grid .cell').length);
    const first = await t.browser.$('.blur-grid .cell');
    await first.moveTo();
    await first.$('.expand').click();
    await t.until(() => !!document.querySelector('.lightbox'));
    await loadedView();
    const v = await t.run(viewer);
    assert.equal(v.counter, `1 / ${cells}`);
    assert.equal(v.keep, null);
    assert.equal(v.name, path.basename(fx.blurred[0]));
    assert.match(v.meta, /sharpness \d+/);
    await t.shot('viewer-blurry');
    // The selection did not change by opening the viewer.
    assert.equal(await t.run(() => document.querySelectorAll('.blur-grid .cell.sel').length), 0);
    await t.keys(['Escape']);
    await t.until(() => !document.querySelector('.lightbox'));
    await t.clickText('.tab', 'Duplicates');
    await t.until(() => document.querySelectorAll('.group-card').length > 0);
  });

  it('shows a RAW photo first by its grid preview, then by its full-size detail preview', async () => {
    const raw = copy.abs(fx.raw);
    // The grid preview's size, as the card shows it.
    const grid = await t.run((p) => {
      const card = [...document.querySelectorAll('.photo-card')].find((c) => c.querySelector('.name').title === p);
      return card.querySelector('img').getAttribute('src');
    }, raw);
    assert.ok(grid.endsWith('?card'), `the card shows the card-size picture: ${grid}`);
    // Every picture the viewer's image element is given, from its first render on.
    await t.run(() => {
      window.__viewerSources = [];
      const seen = (img) => {
        const src = img.getAttribute('src');
        if (window.__viewerSources.at(-1) !== src) window.__viewerSources.push(src);
      };
      window.__viewerWatch = new MutationObserver(() => {
        const img = document.querySelector('.lightbox-stage img');
        if (img) seen(img);
      });
      window.__viewerWatch.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['src'] });
    });
    await openFromCard(raw);
    const detail = await t.until((g) => {
      const img = document.querySelector('.lightbox-stage img');
      return img.getAttribute('src') !== g && img.complete && img.naturalWidth > 0 ? [img.getAttribute('src'), img.naturalWidth, img.naturalHeight] : null;
    }, [grid], { message: 'the detail preview did not replace the grid preview' });
    const previews = encodeURIComponent(path.join(t.home.previewsDir, path.sep));
    assert.ok(detail[0].includes(previews), `the detail preview is one of the program's previews: ${detail[0]}`);
    const gridSize = await t.app.browser.executeAsync((src, done) => {
      const i = new Image();
      i.onload = () => done([i.naturalWidth, i.naturalHeight]);
      i.onerror = () => done(null);
      i.src = src;
    }, grid);
    assert.deepEqual(detail.slice(1), fx.rawEmbedded, 'the detail preview has the embedded JPEG full size');
    // It opened at once on the card the grid had drawn, and went straight on to
    // the detail preview, never blank in between.
    const sources = await t.run(() => {
      window.__viewerWatch.disconnect();
      return window.__viewerSources;
    });
    assert.deepEqual(sources, [grid, detail[0]]);
    assert.ok(gridSize[0] < detail[1], `the grid preview (${gridSize}) is smaller than the detail (${detail.slice(1)})`);
    const v = await t.run(viewer);
    assert.ok(v.meta.startsWith('DNG'), v.meta);
    assert.match(v.meta, /Jun 5, 2021/);
    assert.equal(v.keep.text, meadow.keeper === fx.raw ? 'Kept' : 'Keep this one');
    await t.shot('viewer-raw-detail');
  });
});
