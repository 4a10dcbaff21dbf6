// Journey 5: the trash view: batches newest first with their sizes; one put
// back (its files return to their paths); the trash emptied (the modal's count
// and size; the batch folders gone from disk).
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { fixture, photoCopy } from '../lib/fixture.mjs';
import { startTavrek } from '../lib/user.mjs';

const trashView = () => ({
  summary: document.querySelector('main.results .summary .text')?.textContent,
  batches: [...document.querySelectorAll('main.results .group-card')].map((card) => ({
    label: card.querySelector('.group-label').textContent,
    cells: [...card.querySelectorAll('.cell')].map((c) => ({ original: c.title, name: c.querySelector('.score').textContent })),
  })),
  link: document.querySelector('.topbar .trash-link')?.className ?? null,
  badge: document.querySelector('.topbar .trash-link .count')?.textContent ?? null,
});

// What the trash folder holds: per batch (newest first) the original paths of
// the files still stored in it, by its manifest; and the photo and byte totals.
function trashOnDisk(trashDir) {
  const batches = readdirSync(trashDir)
    .filter((d) => /^\d+$/.test(d))
    .sort()
    .reverse()
    .map((id) => {
      const dir = path.join(trashDir, id);
      const manifest = JSON.parse(readFileSync(path.join(dir, 'manifest.json'), 'utf8'));
      const kept = manifest.filter((e) => existsSync(path.join(dir, e.stored)));
      return { originals: kept.map((e) => e.original), bytes: kept.reduce((n, e) => n + statSync(path.join(dir, e.stored)).size, 0) };
    })
    .filter((b) => b.originals.length > 0);
  return {
    batches: batches.map((b) => b.originals),
    count: batches.reduce((n, b) => n + b.originals.length, 0),
    bytes: batches.reduce((n, b) => n + b.bytes, 0),
  };
}

describe('user: trash view', function () {
  const fx = fixture();
  const copy = photoCopy(fx);
  const dune = fx.groups.find((g) => g.members.includes('copies/backup/Dune.jpg'));
  const blinds = fx.groups.find((g) => g.members.includes('copies/2019/Blinds.jpg'));
  let t;
  const moved = {};
  const sizes = new Map();

  // Moves every photo of the group of `member` but the kept one, through the confirm modal.
  async function moveGroup(member) {
    const groups = await t.groups();
    const index = groups.findIndex((g) => g.paths.includes(member));
    const g = groups[index];
    const files = g.paths.filter((_, i) => i !== g.kept);
    sizes.set(member, files.reduce((n, f) => n + statSync(f).size, 0));
    await t.click(`.group-card[data-group="${index}"] .group-foot .btn-danger`);
    await t.until(() => !!document.querySelector('.modal-wide'));
    await t.click('.modal-wide .modal-actions .btn-danger');
    await t.until((n) => !!document.querySelector('.toast') && document.querySelectorAll('.group-card').length === n, [groups.length - 1]);
    return files;
  }

  before(async () => {
    t = await startTavrek({ journey: 'trash', env: copy.env });
    await t.closeGuide();
    await t.scan(copy.photos);
    moved.dune = Object.assign(await moveGroup(copy.abs(dune.members[0])), { member: copy.abs(dune.members[0]) });
    // Batches are named by the millisecond; make sure the second is younger.
    await new Promise((r) => setTimeout(r, 20));
    moved.blinds = Object.assign(await moveGroup(copy.abs(blinds.members[0])), { member: copy.abs(blinds.members[0]) });
  });
  after(async () => {
    await t?.stop();
    copy.remove();
  });

  it('lists the batches newest first, each with its date, count, size and photos', async () => {
    // The badge follows the trash list, which the page asks for after the regroup
    // that the second move's wait already saw: wait for it, do not race it.
    await t.until(() => document.querySelector('.topbar .trash-link .count')?.textContent === '3');
    assert.equal(await t.text('.topbar .trash-link .count'), '3');
    await t.click('.topbar .trash-link');
    await t.until(() => document.querySelectorAll('main.results .batch-head').length === 2);
    const v = await t.run(trashView);
    const size = (files) => sizes.get(files.member);
    const bytes = size(moved.dune) + size(moved.blinds);
    assert.equal(v.summary, `3 photos in the trash · ${await t.formatBytes(bytes)}`);
    assert.match(v.link, /\bon\b/);
    const [newest, oldest] = v.batches;
    assert.match(newest.label, new RegExp(` · 2 photos · ${await t.formatBytes(size(moved.blinds))}$`));
    assert.match(oldest.label, new RegExp(` · 1 photo · ${await t.formatBytes(size(moved.dune))}$`));
    // The date and time of the batch, in the page's language.
    const ids = readdirSync(t.home.trashDir).sort().reverse();
    const when = await t.run((ms) => new Intl.DateTimeFormat('en', { dateStyle: 'medium', timeStyle: 'short' }).format(new Date(ms)), Number(ids[0]));
    assert.ok(newest.label.startsWith(`${when} · `), newest.label);
    assert.deepEqual(newest.cells.map((c) => c.original).sort(), moved.blinds.slice().sort());
    assert.deepEqual(oldest.cells.map((c) => c.original), [...moved.dune]);
    await t.shot('trash-view');
  });

  it('puts the older batch back: its photo returns to its path, the view keeps the other batch', async () => {
    for (const f of moved.dune) assert.equal(existsSync(f), false);
    const buttons = await t.browser.$$('main.results .batch-head .btn-ghost');
    await buttons[1].click();
    await t.until(() => document.querySelectorAll('main.results .batch-head').length === 1);
    for (const f of moved.dune) assert.equal(existsSync(f), true, `${f} is back`);
    const v = await t.run(trashView);
    assert.match(v.batches[0].label, / · 2 photos · /);
    assert.equal(v.badge, '2');
    await t.shot('after-put-back');
  });

  it('an undo from the toast over the trash view: the badge, the list and the empty modal agree with the trash folder', async () => {
    await t.click('.topbar .trash-link');
    await t.waitResults();
    const third = (await t.groups()).find((g) => !moved.blinds.includes(g.paths[0]));
    await moveGroup(third.paths[0]);
    await t.click('.topbar .trash-link');
    await t.until(() => document.querySelectorAll('main.results .batch-head').length === 2, [], { message: 'the new batch is not listed' });
    // The toast is still up over the trash view; its undo puts the new batch back.
    await t.click('.toast .toast-undo');
    await t.until(() => document.querySelectorAll('main.results .batch-head').length === 1, [], { message: 'the undone batch stayed listed' });
    const disk = trashOnDisk(t.home.trashDir);
    const v = await t.run(trashView);
    assert.deepEqual(v.batches.map((b) => b.cells.map((c) => c.original).sort()), disk.batches.map((b) => b.slice().sort()));
    assert.equal(v.badge, String(disk.count));
    assert.equal(v.summary, `${disk.count} photos in the trash · ${await t.formatBytes(disk.bytes)}`);
    await t.clickText('main.results .summary .btn-danger', 'Empty the trash');
    await t.until(() => !!document.querySelector('.modal[aria-label="Delete for good?"]'));
    assert.equal(
      await t.text('.modal .modal-sub'),
      `${disk.count} photos (${await t.formatBytes(disk.bytes)}) will be deleted permanently. This cannot be undone.`,
    );
    await t.shot('empty-modal-after-undo');
    await t.keys(['Escape']);
    await t.until(() => !document.querySelector('.modal-overlay'));
  });

  it('empties the trash after the modal names the count and size; the batch folder is gone', async () => {
    const left = readdirSync(t.home.trashDir).filter((d) => /^\d+$/.test(d));
    assert.equal(left.length, 1);
    const bytes = sizes.get(moved.blinds.member);
    await t.clickText('main.results .summary .btn-danger', 'Empty the trash');
    await t.until(() => !!document.querySelector('.modal[aria-label="Delete for good?"]'));
    assert.equal(
      await t.text('.modal .modal-sub'),
      `2 photos (${await t.formatBytes(bytes)}) will be deleted permanently. This cannot be undone.`,
    );
    assert.equal(await t.run(() => document.activeElement.textContent), 'Cancel');
    await t.shot('empty-modal');
    await t.clickText('.modal .modal-actions .btn-danger', 'Delete permanently');
    await t.until(() => document.querySelector('main.results .summary .text')?.textContent === 'The trash is empty.');
    assert.equal(existsSync(path.join(t.home.trashDir, left[0])), false, 'the batch folder is gone');
    for (const f of moved.blinds) assert.equal(existsSync(f), false, 'the emptied photos stay gone');
    const v = await t.run(trashView);
    assert.deepEqual(v.batches, []);
    assert.equal(v.link, null, 'no trash link without photos in the trash');
    assert.equal(await t.text('main.results .empty p'), 'Photos you move here stay recoverable until you empty it.');
    await t.shot('emptied');
  });
});
