// Journey 7: the cloud-only notice with its count and size; the download through
// the stand-in brctl on PATH; the scan that follows includes the fetched photo.
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import { fixture, photoCopy } from '../lib/fixture.mjs';
import { startTavrek } from '../lib/user.mjs';

describe('user: cloud-only photos', function () {
  const fx = fixture();
  const copy = photoCopy(fx);
  const placeholder = copy.abs(fx.cloud[0]);
  let t;
  before(async () => {
    t = await startTavrek({ journey: 'cloud', env: copy.env });
    await t.closeGuide();
    await t.app.record('download-progress');
    await t.scan(copy.photos);
  });
  after(async () => {
    await t?.stop();
    copy.remove();
  });

  it('tells how many photos the scan left in the cloud and how large they are', async () => {
    const size = await t.formatBytes(statSync(placeholder).size);
    const want = `${fx.cloud.length} photos are in the cloud and not on this Mac (${size}).`;
    await t.until((w) => document.querySelector('.notice span')?.textContent === w, [want], { message: `no notice "${want}"` });
    assert.equal(await t.text('.notice .btn-ghost'), 'Download them');
    const photos = (await t.invoke('regroup', { threshold: 6 })).ok.photos;
    assert.ok(!photos.some((p) => p.path === placeholder), 'the placeholder was not scanned');
    await t.shot('cloud-notice');
  });

  it('downloads them with brctl, then scans the folder again with the fetched photo', async () => {
    await t.run(() => {
      document.querySelector('main.results').__e2eOld = true;
    });
    await t.click('.notice .btn-ghost');
    await t.until(
      () => {
        const m = document.querySelector('main.results');
        return !!m && !m.__e2eOld && !!m.querySelector('.tabs');
      },
      [],
      { timeout: 60000, message: 'no new results after the download' },
    );
    // The stand-in fetcher cleared the mark in the list the program reads.
    assert.ok(!readFileSync(copy.attributes, 'utf8').includes(placeholder));
    const progress = await t.app.recorded('download-progress');
    assert.deepEqual(progress.at(-1), { done: fx.cloud.length, total: fx.cloud.length, phase: 3 });
    assert.equal(await t.run(() => document.querySelector('.notice')), null, 'the notice is gone');
    const result = (await t.invoke('regroup', { threshold: 6 })).ok;
    assert.equal(result.total_files, fx.localPhotos + fx.cloud.length);
    assert.ok(result.photos.some((p) => p.path === placeholder && p.blur !== null), 'the fetched photo was analysed');
    await t.shot('after-download');
  });
});
