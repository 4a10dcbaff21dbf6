// Journey 8: a dropped file that is no folder shows the scan error; a folder
// inside a photo library shows the library error; a stop during a scan returns
// home without an error, also when the stopped scan's outcome arrives later.
import assert from 'node:assert/strict';
import path from 'node:path';
import { fixture, manyPhotos, photoCopy, removeCopies } from '../lib/fixture.mjs';
import { startTavrek } from '../lib/user.mjs';

const home = () => ({
  home: !!document.querySelector('main.home'),
  errorLine: document.querySelector('main.home .error')?.textContent ?? null,
  rescan: document.querySelector('main.home .btn-quiet')?.textContent ?? null,
});

describe('user: errors and stopping', function () {
  const fx = fixture();
  const copy = photoCopy(fx);
  let t;
  let many;
  before(async () => {
    t = await startTavrek({ journey: 'errors', env: copy.env });
    await t.closeGuide();
  });
  after(async () => {
    await t?.stop();
    copy.remove();
    if (many) removeCopies(many);
  });

  it('shows the scan error for a dropped file that is not a folder', async () => {
    const file = copy.abs('originals/Dune.jpg');
    await t.drop(file);
    await t.until(() => !!document.querySelector('main.home .error'));
    assert.deepEqual(await t.run(home), {
      home: true,
      errorLine: 'Something went wrong while scanning this folder.',
      rescan: 'Scan Dune.jpg again',
    });
    await t.shot('not-a-folder');
  });

  it('shows the library error for a folder inside a .photoslibrary bundle', async () => {
    const inside = path.join(copy.abs(fx.library), 'Masters');
    await t.drop(inside);
    await t.until(() => document.querySelector('main.home .error')?.textContent.startsWith('That folder is a managed photo library'));
    const v = await t.run(home);
    assert.equal(
      v.errorLine,
      'That folder is a managed photo library. Tavrek cannot work inside it without risking your albums and edits. Export the originals to a normal folder first, then scan that.',
    );
    assert.equal(v.rescan, 'Scan Masters again');
    await t.shot('library');
  });

  it('stops a long scan: home without an error, and the late outcome changes nothing', async function () {
    this.timeout(180000);
    const folder = (many = manyPhotos(4000));
    await t.drop(folder);
    // Stop once the analysing phase shows its counter.
    await t.until(() => /^Scoring/.test(document.querySelector('main.scanning .label')?.textContent ?? '') && !!document.querySelector('main.scanning .counter'), [], { timeout: 60000 });
    const counter = await t.text('main.scanning .counter');
    assert.match(counter, /^[\d,]+ \/ 4,000$/);
    assert.equal(await t.run(() => document.querySelector('main.scanning .progress').classList.contains('indeterminate')), false);
    await t.shot('scanning', { settle: 0 });
    await t.clickText('main.scanning .btn-quiet', 'Stop');
    await t.until(() => !!document.querySelector('main.home'));
    assert.deepEqual(await t.run(home), { home: true, errorLine: null, rescan: `Scan ${path.basename(folder)} again` });
    // The scan answers "cancelled" a moment later; the page stays as it is.
    await new Promise((r) => setTimeout(r, 2000));
    assert.deepEqual(await t.run(home), { home: true, errorLine: null, rescan: `Scan ${path.basename(folder)} again` });
    assert.equal(await t.run(() => localStorage.getItem('tavrek-last-folder')), folder);
    await t.shot('stopped');
  });
});
