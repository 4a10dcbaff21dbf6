// Journey: a photo whose name is not valid UTF-8 (Latin-1, as old cameras and
// Windows tools wrote it) and one whose name is as long as a name may be: both
// shown, moved to the trash with their group and put back under their own bytes.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, readdirSync, renameSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { makePhoto } from '../lib/photos.mjs';
import { startTavrek } from '../lib/user.mjs';

describe('user: odd file names', function () {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'tavrek-odd-names-'));
  const kept = path.join(dir, 'kept.jpg');
  // caf\xe9.jpg on disk; the page reads it as café with U+FFFD in the é's place.
  const latin1 = Buffer.concat([Buffer.from(dir + '/caf'), Buffer.from([0xe9]), Buffer.from('.jpg')]);
  const latin1Text = path.join(dir, 'caf\uFFFD.jpg');
  const long = path.join(dir, 'L'.repeat(251) + '.jpg');
  let bytes;
  let t;
  before(async () => {
    makePhoto(kept, { width: 640, height: 480, colors: 'orange-purple' });
    copyFileSync(kept, path.join(dir, 'a.jpg'));
    renameSync(path.join(dir, 'a.jpg'), latin1);
    copyFileSync(kept, long);
    bytes = readFileSync(kept);
    t = await startTavrek({ journey: 'odd-names' });
    await t.closeGuide();
    await t.scan(dir);
  });
  after(async () => {
    await t?.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  it('shows the three copies in one exact group, pictures included', async () => {
    const groups = await t.groups();
    assert.equal(groups.length, 1);
    assert.deepEqual(groups[0].paths.slice().sort(), [kept, latin1Text, long].sort());
    await t.imagesInView();
    const drawn = await t.run(() =>
      [...document.querySelectorAll('.photo-card')].map((c) => [c.querySelector('.name').title, c.querySelector('img')?.naturalWidth ?? 0]),
    );
    for (const [p, width] of drawn) assert.ok(width > 0, `no picture for ${p}`);
    await t.shot('odd-names');
  });

  it('moves the two copies to the trash and puts them back byte for byte', async () => {
    // Keep the plain name, so the batch holds the two odd ones.
    const cards = await t.browser.$$('.photo-card');
    for (const card of cards) if ((await card.$('.name').getAttribute('title')) === kept) await card.click();
    assert.equal((await t.groups())[0].paths[(await t.groups())[0].kept], kept);
    await t.click('.group-card .group-foot .btn-danger');
    await t.until(() => !!document.querySelector('.modal.modal-wide'));
    await t.click('.modal-wide .modal-actions .btn-danger');
    await t.until(() => !!document.querySelector('.toast'));
    assert.equal(await t.text('.toast span'), '2 photos moved to trash');
    assert.equal(existsSync(latin1), false);
    assert.equal(existsSync(long), false);
    const batches = readdirSync(t.home.trashDir).filter((d) => /^\d+$/.test(d));
    assert.equal(batches.length, 1);

    await t.click('.toast .toast-undo');
    await t.until(() => !document.querySelector('.toast'));
    assert.deepEqual(readFileSync(latin1), bytes, 'back under its Latin-1 name');
    assert.deepEqual(readFileSync(long), bytes, 'back under its whole long name');
    assert.deepEqual(readdirSync(dir).sort(), [path.basename(kept), path.basename(long), 'caf\uFFFD.jpg'].sort());
    assert.ok(readdirSync(dir, { encoding: 'buffer' }).some((n) => n.equals(Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x2e, 0x6a, 0x70, 0x67]))));
    await t.until((n) => document.querySelectorAll('.photo-card').length === n, [3]);
  });
});
