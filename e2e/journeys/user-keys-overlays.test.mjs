// Journey 10: where the duplicates tab's keys act and where the focused control
// or an overlay has them; a new scan closes the overlays of the old one; the
// results stay in place under the viewer; a picture the web view cannot draw
// leaves an empty frame.
import assert from 'node:assert/strict';
import { copyFileSync } from 'node:fs';
import { fixture, photoCopy } from '../lib/fixture.mjs';
import { startTavrek } from '../lib/user.mjs';

const state = () => {
  const cards = [...document.querySelectorAll('.group-card')].map((g) => [...g.querySelectorAll('.photo-card')]);
  return {
    kept: cards.map((c) => c.findIndex((x) => x.classList.contains('keep'))),
    cursor: cards.flatMap((c, g) => c.map((x, p) => (x.classList.contains('cursor') ? [g, p] : null))).find(Boolean) ?? null,
    dialog: document.querySelector('[role="dialog"]')?.getAttribute('aria-label') ?? null,
    tab: document.querySelector('.tab.on')?.textContent ?? null,
    focused: document.activeElement?.className ?? null,
  };
};

describe('user: keys, overlays and pictures', function () {
  const fx = fixture();
  const copy = photoCopy(fx);
  // Two copies of a file that is no picture: an exact group whose pictures cannot be drawn.
  copyFileSync(copy.abs('broken/not-a-photo.jpg'), copy.abs('broken/not-a-photo copy.jpg'));
  let t;
  before(async () => {
    t = await startTavrek({ journey: 'keys-overlays', env: copy.env });
    await t.closeGuide();
    await t.scan(copy.photos);
  });
  after(async () => {
    await t?.stop();
    copy.remove();
  });

  const blur = () => t.run(() => document.activeElement?.blur());

  it('Enter right after opening the guide closes it; behind it the keys change nothing; Escape keeps the cursor', async () => {
    await blur();
    await t.keys(['ArrowRight']);
    const before = await t.run(state);
    assert.deepEqual(before.cursor, [0, 1]);

    await t.click('.topbar .theme-btn[title="How it works"]');
    await t.until(() => !!document.querySelector('.modal.guide'));
    await t.keys(['Enter']);
    await t.until(() => !document.querySelector('.modal.guide'), [], { message: 'Enter did not close the guide' });
    assert.deepEqual(await t.run(state), { ...before, focused: (await t.run(state)).focused });

    await t.click('.topbar .theme-btn[title="How it works"]');
    await t.until(() => !!document.querySelector('.modal.guide'));
    await blur();
    await t.keys(['ArrowRight']);
    await t.keys(['ArrowDown']);
    await t.keys(['Enter']);
    const behind = await t.run(state);
    assert.equal(behind.dialog, 'How Tavrek works');
    assert.deepEqual([behind.kept, behind.cursor], [before.kept, before.cursor]);
    await t.keys(['Escape']);
    await t.until(() => !document.querySelector('.modal.guide'));
    assert.deepEqual((await t.run(state)).cursor, before.cursor, 'Escape closed the guide only');
  });

  it('Enter on a focused move button, tab button or photo card presses it', async () => {
    const before = await t.run(state);
    await t.run(() => document.querySelector('.group-card .group-foot .btn-danger').focus());
    await t.keys(['Enter']);
    await t.until(() => !!document.querySelector('.modal.modal-wide'), [], { message: 'Enter on the move button opened no review' });
    assert.deepEqual((await t.run(state)).kept, before.kept);
    await t.keys(['Escape']);
    await t.until(() => !document.querySelector('.modal-overlay'));

    await t.run(() => document.querySelectorAll('.tabs .tab')[1].focus());
    await t.keys([' ']);
    await t.until(() => document.querySelectorAll('.tabs .tab')[1].classList.contains('on'), [], { message: 'Space on the tab button did not open it' });
    await t.run(() => document.querySelectorAll('.tabs .tab')[0].focus());
    await t.keys(['Enter']);
    await t.until(() => document.querySelectorAll('.tabs .tab')[0].classList.contains('on'));
    assert.deepEqual((await t.run(state)).kept, before.kept);

    // A card pressed by the pointer keeps its photo; the arrows then take the
    // cursor, and the focus, to the next card, which Enter keeps.
    const first = (await t.browser.$$('.group-card'))[0];
    const cards = await first.$$('.photo-card');
    await cards[0].click();
    await t.until(() => document.querySelector('.group-card .photo-card').classList.contains('keep'));
    await t.keys(['ArrowLeft']);
    await t.keys(['ArrowRight']);
    await t.keys(['Enter']);
    const after = await t.run(state);
    assert.deepEqual(after.cursor, [0, 1]);
    assert.equal(after.kept[0], 1, 'Enter kept the photo under the cursor');
    await t.shot('cursor-kept');
  });

  it('keeps the results in place under the viewer: wheel, arrows, page keys, and after closing', async () => {
    await blur();
    const y = await t.run(() => {
      window.scrollTo(0, Math.min(600, document.documentElement.scrollHeight - innerHeight));
      return window.scrollY;
    });
    assert.ok(y > 0, 'the results are long enough to scroll');
    const visible = await t.run(() => [...document.querySelectorAll('.photo-card')].findIndex((c) => {
      const r = c.getBoundingClientRect();
      return r.top > 80 && r.bottom < innerHeight - 40;
    }));
    assert.ok(visible >= 0, 'a card in view');
    const target = (await t.browser.$$('.photo-card'))[visible];
    await target.moveTo();
    await target.$('.expand').click();
    await t.until(() => !!document.querySelector('.lightbox'));
    // Over the bar and the meta line, which have no wheel of their own, a notch
    // used to scroll the results 83 px; over the stage it zooms.
    for (const where of ['.lightbox-meta', '.lightbox-bar', '.lightbox-stage']) {
      await t.realWheel(where, 1);
      assert.equal(await t.run(() => window.scrollY), y, `a wheel notch over ${where} scrolled the page beneath the viewer`);
    }
    for (const k of ['ArrowDown', 'PageDown', 'End', ' ']) {
      await t.keys([k]);
      await new Promise((r) => setTimeout(r, 150));
      assert.equal(await t.run(() => window.scrollY), y, `${k === ' ' ? 'Space' : k} scrolled the page beneath the viewer`);
    }
    await t.keys(['Escape']);
    await t.until(() => !document.querySelector('.lightbox'));
    assert.equal(await t.run(() => window.scrollY), y, 'the results came back at their place');
  });

  it('shows an empty frame for a picture that cannot be drawn, named by its tooltip', async () => {
    await t.run(() => [...document.querySelectorAll('.photo-card .name')].find((n) => n.textContent.startsWith('not-a-photo')).scrollIntoView({ block: 'center' }));
    await t.until(() => document.querySelectorAll('.thumb .picture-missing').length >= 2, [], { message: 'no empty frames' });
    const frames = await t.run(() => [...document.querySelectorAll('.photo-card')]
      .filter((c) => c.querySelector('.name').textContent.startsWith('not-a-photo'))
      .map((c) => {
        const missing = c.querySelector('.thumb .picture-missing');
        return { img: !!c.querySelector('.thumb img'), title: missing?.title ?? null, background: missing ? getComputedStyle(missing).backgroundColor : null, line: getComputedStyle(document.documentElement).getPropertyValue('--line').trim() };
      }));
    assert.equal(frames.length, 2, 'the two copies form a group');
    for (const f of frames) {
      assert.equal(f.img, false);
      assert.match(f.title, /^not-a-photo( copy)?\.jpg$/);
    }
    await t.shot('undrawable-pictures');
  });

  it('a new scan closes the move review and the viewer of the old one', async () => {
    await t.run(() => window.scrollTo(0, 0));
    await t.click('.group-card .group-foot .btn-danger');
    await t.until(() => !!document.querySelector('.modal.modal-wide'));
    await t.scan(copy.photos);
    assert.equal(await t.run(() => document.querySelector('[role="dialog"]')), null);

    const target = await t.browser.$('.photo-card');
    await target.moveTo();
    await target.$('.expand').click();
    await t.until(() => !!document.querySelector('.lightbox'));
    await t.drop(copy.photos);
    await t.until(() => !document.querySelector('.lightbox'), [], { message: 'the viewer stayed over the new scan' });
    await t.waitResults();
    assert.equal(await t.run(() => document.querySelector('[role="dialog"]')), null);
  });
});
