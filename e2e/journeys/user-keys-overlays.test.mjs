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

  it('keeps Tab inside the viewer, the move review and the guide; the page behind takes no focus; closing gives it back', async () => {
    await t.run(() => window.scrollTo(0, 0));
    assert.equal(await t.run(() => 'inert' in HTMLElement.prototype), true, 'this web view knows inert');
    const before = await t.run(state);
    // Where the focus is, and whether the page behind can take it at all.
    const where = (dialog) => {
      const a = document.activeElement;
      const probe = document.querySelector('.topbar .theme-btn');
      probe.focus();
      const tookIt = document.activeElement === probe;
      a?.focus();
      return {
        inside: !!a && !!a.closest(dialog),
        topbar: !!a && !!a.closest('.topbar'),
        name: a ? (a.getAttribute('aria-label') ?? a.textContent) : null,
        behindTookFocus: tookIt,
        inert: document.querySelector('.behind').inert,
      };
    };
    const tabs = async (dialog, n, shift = false) => {
      const names = new Set();
      for (let i = 0; i < n; i++) {
        await t.keys(shift ? ['Shift', 'Tab'] : ['Tab']);
        const w = await t.run(where, dialog);
        assert.ok(w.inside, `${shift ? 'Shift+' : ''}Tab ${i + 1} left ${dialog} for ${w.name}`);
        assert.equal(w.topbar, false);
        assert.equal(w.behindTookFocus, false, 'a control behind the dialog took the focus');
        assert.equal(w.inert, true);
        names.add(w.name);
      }
      return names;
    };

    const card = await t.browser.$('.photo-card');
    await card.moveTo();
    await card.$('.expand').click();
    await t.until(() => !!document.querySelector('.lightbox'));
    assert.equal(await t.run(() => document.activeElement === document.querySelector('.lightbox')), true, 'the viewer has the focus');
    const inViewer = await tabs('.lightbox', 25);
    assert.ok(['Close', 'Next', 'Previous', 'Zoom in'].every((n) => inViewer.has(n)), [...inViewer].join(', '));
    await tabs('.lightbox', 7, true);
    await t.shot('viewer-focus');
    await t.keys(['Escape']);
    await t.until(() => !document.querySelector('.lightbox'));
    assert.equal(await t.run(() => document.activeElement?.className), 'expand', 'the focus went back to the view-larger control');
    assert.equal(await t.run(() => document.querySelector('.behind').inert), false);
    assert.deepEqual((await t.run(state)).kept, before.kept, 'nothing behind the viewer changed the kept photos');

    const move = '.group-card .group-foot .btn-danger';
    await t.run((s) => document.querySelector(s).focus(), move);
    await t.keys(['Enter']);
    await t.until(() => !!document.querySelector('.modal.modal-wide'));
    assert.equal(await t.run(() => document.activeElement.textContent), 'Cancel');
    const inReview = await tabs('.modal.modal-wide', 12);
    assert.ok(inReview.has('Cancel') && [...inReview].some((n) => /^Move \d+ photos?$/.test(n)), [...inReview].join(', '));
    await tabs('.modal.modal-wide', 5, true);
    await t.shot('review-focus');
    await t.keys(['Escape']);
    await t.until(() => !document.querySelector('.modal-overlay'));
    assert.equal(await t.run((s) => document.activeElement === document.querySelector(s), move), true, 'the focus went back to the move button');

    const guide = '.topbar .theme-btn[title="How it works"]';
    await t.run((s) => document.querySelector(s).focus(), guide);
    await t.keys(['Enter']);
    await t.until(() => !!document.querySelector('.modal.guide'));
    assert.deepEqual([...(await tabs('.modal.guide', 3))], ['Got it']);
    await tabs('.modal.guide', 2, true);
    await t.keys(['Enter']);
    await t.until(() => !document.querySelector('.modal.guide'));
    assert.equal(await t.run((s) => document.activeElement === document.querySelector(s), guide), true, 'the focus went back to the guide button');
    assert.deepEqual((await t.run(state)).kept, before.kept);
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
