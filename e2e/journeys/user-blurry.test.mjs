// Journey 4: the blurry tab: the blurred copies listed first, the threshold
// moved with the keyboard, select all, and the move of the selection.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { fixture, photoCopy } from '../lib/fixture.mjs';
import { startTavrek } from '../lib/user.mjs';

const tab = () => ({
  readOut: document.querySelector('.toolbar .toolbar-value')?.textContent,
  slider: (() => {
    const s = document.getElementById('blur-slider');
    return s && { value: Number(s.value), max: Number(s.max), step: Number(s.step) };
  })(),
  blurry: [...document.querySelectorAll('.blur-grid:not(.borderline) .cell')].map((c) => ({
    name: c.querySelector('img').alt,
    title: c.title,
    sel: c.classList.contains('sel'),
  })),
  borderline: [...document.querySelectorAll('.blur-grid.borderline .cell')].map((c) => c.querySelector('img').alt),
  move: document.querySelector('.blur-actions .btn-danger')?.textContent,
  count: document.querySelectorAll('.tab')[1].textContent,
});

describe('user: blurry tab', function () {
  const fx = fixture();
  const copy = photoCopy(fx);
  const blurredNames = fx.blurred.map((b) => b.split('/').pop());
  let t;
  let photos;
  before(async () => {
    t = await startTavrek({ journey: 'blurry', env: copy.env });
    await t.closeGuide();
    await t.scan(copy.photos);
    photos = (await t.invoke('regroup', { threshold: 6 })).ok.photos;
  });
  after(async () => {
    await t?.stop();
    copy.remove();
  });

  it('lists the photos below the threshold the scan set, the blurred copies first', async () => {
    await t.clickText('.tab', 'Blurry');
    await t.until(() => !!document.getElementById('blur-slider'));
    const v = await t.run(tab);
    // The threshold is a quarter of the median score, the slider's end 1.1 times the highest.
    const scores = photos.map((p) => p.blur).filter((b) => b !== null).sort((a, b) => a - b);
    const median = scores[Math.floor(scores.length / 2)];
    const threshold = Math.round(median * 0.25);
    const max = Math.max(10, Math.ceil(scores.at(-1) * 1.1));
    assert.equal(v.slider.max, max);
    assert.equal(v.slider.step, Math.max(1, Math.round(max / 200)));
    const below = scores.filter((s) => s < threshold).length;
    assert.equal(v.readOut, `${below} blurry photos`);
    assert.equal(v.count, `Blurry ${below}`);
    assert.deepEqual(v.blurry.slice(0, 2).map((c) => c.name), blurredNames);
    const scoreOf = (name) => Math.round(photos.find((p) => p.name === name).blur);
    assert.equal(v.blurry[0].title, `${blurredNames[0]}, sharpness ${scoreOf(blurredNames[0])}`);
    await t.shot('blurry-tab');
  });

  it('moves the threshold down with the keyboard until only the blurred copies are below it', async () => {
    const slider = await t.browser.$('#blur-slider');
    await slider.click();
    await t.keys(['Home']);
    const { step } = (await t.run(tab)).slider;
    // Two steps up: above the blurred copies' scores (about 3 and 4), below every other photo's.
    await t.keys(['ArrowRight']);
    await t.keys(['ArrowRight']);
    await t.until((s) => Number(document.getElementById('blur-slider').value) === 2 * s, [step]);
    const v = await t.run(tab);
    assert.equal(v.readOut, '2 blurry photos');
    assert.deepEqual(v.blurry.map((c) => c.name), blurredNames);
    // The band just above the threshold lists the next photos, lowest first.
    const threshold = 2 * step;
    const band = photos.filter((p) => p.blur !== null && p.blur >= threshold && p.blur < threshold * 2.5);
    assert.deepEqual(v.borderline, band.sort((a, b) => a.blur - b.blur).slice(0, 12).map((p) => p.name));
    assert.equal(await t.text('.borderline-label'), 'Just above the threshold, click to include');
    await t.shot('threshold-moved');
  });

  it('selects all blurry photos and moves them to the trash', async () => {
    await t.clickText('.blur-actions .btn-ghost', 'Select all');
    let v = await t.run(tab);
    assert.deepEqual(v.blurry.map((c) => c.sel), [true, true]);
    assert.equal(v.move, 'Move 2 photos to trash');
    assert.equal(await t.run(() => document.querySelectorAll('.blur-grid .cell.sel .check').length), 2);
    await t.shot('selected');

    await t.click('.blur-actions .btn-danger');
    await t.until(() => !!document.querySelector('.modal-wide'));
    assert.deepEqual(
      (await t.run(() => [...document.querySelectorAll('.review-cell')].map((c) => c.title))).sort(),
      fx.blurred.map(copy.abs).sort(),
    );
    await t.click('.modal-wide .modal-actions .btn-danger');
    await t.until(() => document.querySelector('.toast span')?.textContent === '2 photos moved to trash');
    for (const rel of fx.blurred) assert.equal(existsSync(copy.abs(rel)), false, `${rel} left its folder`);
    v = await t.run(tab);
    assert.deepEqual(v.blurry, []);
    assert.equal(v.readOut, '0 blurry photos');
    // Their groups are gone from the duplicates tab.
    await t.clickText('.tab', 'Duplicates');
    await t.until((n) => document.querySelectorAll('.group-card').length === n, [fx.groups.length - 2]);
    await t.shot('after-move');
  });
});
