// A long review session in the real window: a folder of 1,000 photos in look-
// alike sets, the similarity slider moved as a user moves it, hundreds of
// regroups whose replies are as large as a real folder's, then a folder of
// 5,000 photos and replies of more than a megabyte. Every reply must come back
// whole and the program must still be running at the end. A second part, on
// the shell with a stand-in command layer, sends replies after the web view
// has let its script context go idle.
import assert from 'node:assert/strict';
import { constants, copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { buildDir, startApp } from '../lib/app.mjs';
import { makeLookAlikeFolder } from '../lib/photos.mjs';
import { startTavrek } from '../lib/user.mjs';

// Regroups `calls` times from the page, one after another, at thresholds
// that change as a slider's would; resolves with what came back.
function regroups(calls, photos, minLength, done) {
  const h = window.webkit.messageHandlers.tavrek;
  (async () => {
    let shortest = Infinity;
    for (let i = 0; i < calls; ++i) {
      let text;
      try {
        text = await h.postMessage({ cmd: 'regroup', args: JSON.stringify({ threshold: 4 + (i % 12) }) });
      } catch (e) {
        return done({ failedAt: i, error: String(e && e.message !== undefined ? e.message : e) });
      }
      const result = JSON.parse(text);
      if (result.photos.length !== photos || text.length < minLength)
        return done({ failedAt: i, photos: result.photos.length, length: text.length });
      shortest = Math.min(shortest, text.length);
    }
    done({ calls, shortest });
  })();
}

describe('a long session', function () {
  this.timeout(15 * 60 * 1000);
  let root;
  let small;
  let large;
  let t;

  before(function () {
    root = mkdtempSync(path.join(os.tmpdir(), 'tavrek-long-'));
    small = path.join(root, 'Lake District 2024');
    const files = makeLookAlikeFolder(small, { count: 1000, sets: 20 });
    // The large folder is the small one five times over, as copies: 5,000
    // photos without making 4,000 more pictures. Not hard links: a scan lists
    // a file once, whatever number of paths name it.
    large = path.join(root, 'Everything from the old laptop');
    for (let copy = 0; copy < 5; ++copy) {
      const dir = path.join(large, `Backup ${copy + 1} of the phone's camera folder`);
      mkdirSync(dir, { recursive: true });
      for (const f of files) copyFileSync(f, path.join(dir, path.basename(f)), constants.COPYFILE_FICLONE);
    }
  });
  after(async function () {
    await t?.stop();
    if (root) rmSync(root, { recursive: true, force: true });
  });

  it('survives the slider and 300 regroups of 1,000 photos, then 50 of 5,000', async function () {
    t = await startTavrek({ journey: 'long-session' });
    await t.closeGuide();
    await t.scan(small, 120000);

    // The slider, moved step by step as a hand moves it: each step regroups.
    const moves = await t.browser.execute(async () => {
      const input = document.querySelector('main.results input[type="range"]');
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      let moved = 0;
      for (let i = 0; i < 60; ++i) {
        setValue.call(input, String(2 + (i % 14)));
        input.dispatchEvent(new Event('input', { bubbles: true }));
        moved += 1;
        await new Promise((r) => setTimeout(r, 40));
      }
      return moved;
    });
    assert.equal(moves, 60);

    const first = await t.browser.executeAsync(regroups, 300, 1000, 200000);
    assert.deepEqual(first, { calls: 300, shortest: first.shortest }, JSON.stringify(first));

    await t.scan(large, 300000);
    const second = await t.browser.executeAsync(regroups, 50, 5000, 1000000);
    assert.deepEqual(second, { calls: 50, shortest: second.shortest }, JSON.stringify(second));

    // Still running, and the window still shows the results of the large folder.
    assert.deepEqual(await t.invoke('list_trash'), { ok: [] });
    assert.ok(await t.browser.execute(() => !!document.querySelector('main.results .tabs')));
  });

  it('delivers replies that come after the web view let its script context go idle', async function () {
    const app = await startApp({ binary: path.join(buildDir, 'tavrek-shell-bench') });
    try {
      const pad = 'x'.repeat(300000);
      for (const round of [1, 2]) {
        // Twelve seconds without a message: the web view drops the context the
        // command came in before the reply is made.
        const late = await app.invoke('echo', { delay_ms: 12000, round, pad });
        assert.deepEqual(late, { ok: { delay_ms: 12000, round, pad } }, `late reply of round ${round}`);
        const quick = await app.browser.executeAsync((pad, done) => {
          const h = window.webkit.messageHandlers.tavrek;
          (async () => {
            for (let i = 0; i < 100; ++i) {
              const r = JSON.parse(await h.postMessage({ cmd: 'echo', args: JSON.stringify({ i, pad }) }));
              if (r.i !== i || r.pad.length !== pad.length) return done(`wrong reply ${i}`);
            }
            done('ok');
          })().catch((e) => done(String(e)));
        }, pad);
        assert.equal(quick, 'ok');
      }
    } finally {
      await app.stop();
    }
  });
});
