// Journey 3: the kept photo changed by click and by keyboard; a group moved to
// the trash with one photo pulled out of the batch in the confirm modal; the
// toast's count; undo brings the photos back to disk and to the results.
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fixture, photoCopy } from '../lib/fixture.mjs';
import { startTavrek } from '../lib/user.mjs';

// Clicks the photo card of `file` (its name's tooltip is the full path).
async function clickCard(t, file) {
  const cards = await t.browser.$$('.photo-card');
  for (const card of cards) {
    if ((await card.$('.name').getAttribute('title')) === file) {
      await card.click();
      return;
    }
  }
  throw new Error(`no card for ${file}`);
}

describe('user: keep, move, undo', function () {
  const fx = fixture();
  const copy = photoCopy(fx);
  const storm = fx.groups.find((g) => g.members.includes('resized/Storm-q55.jpg'));
  let t;
  before(async () => {
    t = await startTavrek({ journey: 'keep-move-undo', env: copy.env });
    await t.closeGuide();
    await t.scan(copy.photos);
  });
  after(async () => {
    await t?.stop();
    copy.remove();
  });

  const groupOf = async (file) => (await t.groups()).find((g) => g.paths.includes(file));

  it('changes the kept photo by a click on another card', async () => {
    const first = (await t.groups())[0];
    const other = (first.kept + 1) % first.paths.length;
    await clickCard(t, first.paths[other]);
    const after = (await t.groups())[0];
    assert.equal(after.kept, other);
    assert.equal(await t.run(() => document.querySelectorAll('.group-card')[0].querySelectorAll('.badge').length), 1);
    await t.shot('kept-by-click');
  });

  it('moves the cursor with the arrows and keeps the photo under it with Enter', async () => {
    await t.run(() => document.activeElement?.blur());
    await t.keys(['ArrowDown']);
    let groups = await t.groups();
    assert.equal(groups[1].cursor, 0, 'ArrowDown goes to the first photo of the second group');
    // Onto a photo that is not the kept one, then Enter keeps it.
    let target = 0;
    if (groups[1].kept === 0) {
      await t.keys(['ArrowRight']);
      target = 1;
      groups = await t.groups();
      assert.equal(groups[1].cursor, 1);
    }
    await t.keys(['Enter']);
    groups = await t.groups();
    assert.equal(groups[1].kept, target);
    assert.equal(await t.run(() => document.querySelector('[data-cursor="true"]')?.closest('.group-card').dataset.group), '1');
    await t.shot('kept-by-keyboard');
    await t.keys(['Escape']);
    assert.equal((await t.groups())[1].cursor, -1);
  });

  it('offers the group but its kept photo in the confirm modal, and pulls one photo out of the batch', async () => {
    const g = await groupOf(copy.abs(storm.keeper));
    assert.equal(g.paths[g.kept], copy.abs(storm.keeper));
    const index = (await t.groups()).findIndex((x) => x.paths.includes(copy.abs(storm.keeper)));
    await t.click(`.group-card[data-group="${index}"] .group-foot .btn-danger`);
    await t.until(() => !!document.querySelector('.modal.modal-wide'));
    const review = () =>
      t.run(() => ({
        title: document.querySelector('.modal-wide h2').textContent,
        body: document.querySelector('.modal-wide .modal-sub').textContent,
        hint: document.querySelector('.modal-wide .modal-hint').textContent,
        cells: [...document.querySelectorAll('.review-cell')].map((c) => ({
          path: c.title,
          excluded: c.classList.contains('excluded'),
          pressed: c.getAttribute('aria-pressed'),
          mark: c.querySelector('.review-mark').textContent,
        })),
        confirm: document.querySelector('.modal-wide .modal-actions .btn-danger').textContent,
        focused: document.activeElement.textContent,
      }));
    const others = storm.members.filter((m) => m !== storm.keeper).map(copy.abs);
    let r = await review();
    assert.deepEqual(r.cells.map((c) => c.path).sort(), others.slice().sort());
    assert.equal(r.title, 'Move these 2 photos to the trash?');
    assert.equal(r.focused, 'Cancel');
    assert.equal(r.hint, 'Click any photo to keep it out of this batch.');
    await t.shot('confirm-modal');

    const pulled = copy.abs('resized/Storm-small.jpg');
    const cells = await t.browser.$$('.review-cell');
    for (const c of cells) if ((await c.getAttribute('title')) === pulled) await c.click();
    r = await review();
    const cell = r.cells.find((c) => c.path === pulled);
    assert.deepEqual(cell, { path: pulled, excluded: true, pressed: 'false', mark: '↺' });
    assert.equal(r.title, 'Move this photo to the trash?');
    assert.equal(r.confirm, 'Move 1 photo');
    assert.equal(r.hint, '1 photo pulled out of this batch. Click it again to put it back.');
    const size = await t.formatBytes((await t.invoke('regroup', { threshold: 6 })).ok.photos.find((p) => p.path === copy.abs('resized/Storm-q55.jpg')).size);
    assert.equal(r.body, `Review it below. ${size} will be freed once you empty the trash.`);
    await t.shot('confirm-one-pulled-out');
  });

  it('moves the photo left in the batch on confirm, and the toast counts it', async () => {
    const moved = copy.abs('resized/Storm-q55.jpg');
    await t.click('.modal-wide .modal-actions .btn-danger');
    await t.until(() => !!document.querySelector('.toast'));
    assert.equal(await t.text('.toast span'), '1 photo moved to trash');
    assert.equal(existsSync(moved), false, 'the photo left its folder');
    assert.equal(existsSync(copy.abs('resized/Storm-small.jpg')), true, 'the photo pulled out stayed');
    const batches = readdirSync(t.home.trashDir).filter((d) => /^\d+$/.test(d));
    assert.equal(batches.length, 1);
    assert.ok(readdirSync(path.join(t.home.trashDir, batches[0])).includes('0_Storm-q55.jpg'));
    // The results were grouped again without it: the Storm group has the two others.
    await t.until((p) => ![...document.querySelectorAll('.photo-card .name')].some((n) => n.title === p), [moved]);
    const g = await groupOf(copy.abs(storm.keeper));
    assert.deepEqual(g.paths.slice().sort(), [copy.abs('originals/Storm.jpg'), copy.abs('resized/Storm-small.jpg')]);
    assert.equal(await t.text('.topbar .trash-link .count'), '1');
    await t.shot('toast');
  });

  it('undoes the move from the toast, over an open modal: the photo is back on disk and in its group', async () => {
    const moved = copy.abs('resized/Storm-q55.jpg');
    // A modal opened while the toast is up lies under it: the undo stays the
    // element under the pointer, and the modal stays open after it.
    await t.click('.topbar button[aria-label="How it works"]');
    await t.until(() => !!document.querySelector('.modal.guide'));
    const top = await t.run(() => {
      const r = document.querySelector('.toast .toast-undo').getBoundingClientRect();
      return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)?.className ?? null;
    });
    assert.equal(top, 'toast-undo', 'the undo button lies on top of the veil');
    await t.shot('toast-over-modal');
    await t.click('.toast .toast-undo');
    await t.until(() => !document.querySelector('.toast'));
    assert.equal(await t.run(() => !!document.querySelector('.modal.guide')), true, 'the guide stays open');
    await t.click('.modal.guide .btn-primary');
    await t.until(() => !document.querySelector('.modal.guide'));
    await t.until((p) => [...document.querySelectorAll('.photo-card .name')].some((n) => n.title === p), [moved]);
    assert.equal(existsSync(moved), true);
    const g = await groupOf(moved);
    assert.deepEqual(g.paths.slice().sort(), storm.members.map(copy.abs).sort());
    assert.equal((await t.groups()).length, fx.groups.length);
    // The batch folder is gone with its last photo, and with it the trash link.
    assert.deepEqual(readdirSync(t.home.trashDir).filter((d) => /^\d+$/.test(d) && readdirSync(path.join(t.home.trashDir, d)).some((f) => f !== 'manifest.json')), []);
    await t.until(() => !document.querySelector('.topbar .trash-link'), [], { message: 'the trash link still counts the undone photo' });
    await t.shot('after-undo');
  });
});
