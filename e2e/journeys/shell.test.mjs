// The shell as the page meets it: the window, the command channel, events from
// a real scan, and what the asset protocol serves and refuses.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { convertFileSrc, startApp } from '../lib/app.mjs';
import { makePhoto } from '../lib/photos.mjs';

describe('shell', function () {
  let app;
  let folder;
  let scanned = false;

  before(async function () {
    app = await startApp();
    folder = path.join(app.home, 'Pictures', 'Trip #1 100% été');
    makePhoto(path.join(folder, 'a.jpg'), { colors: 'red-yellow' });
    makePhoto(path.join(folder, 'sub', 'b.jpg'), { colors: 'green-blue' });
    makePhoto(path.join(folder, 'IMG 2 #%日本é.jpg'), { width: 200, height: 150 });
  });
  after(async function () {
    await app?.stop();
  });

  it('opens one window titled Tavrek with a content area of 1100 x 760 showing the page', async function () {
    const b = app.browser;
    assert.equal(await b.getTitle(), 'Tavrek');
    assert.equal(await b.getUrl(), 'app://localhost/');
    assert.deepEqual(await b.execute(() => [window.innerWidth, window.innerHeight]), [1100, 760]);
    assert.equal((await b.getWindowHandles()).length, 1);
    assert.ok(await b.execute(() => document.getElementById('root').childElementCount > 0));
  });

  it('keeps the content area at least 880 x 600', async function () {
    const b = app.browser;
    await b.setWindowSize(500, 400);
    await b.pause(300);
    const [w, h] = await b.execute(() => [window.innerWidth, window.innerHeight]);
    assert.ok(w >= 880 && h >= 600, `content area ${w} x ${h}`);
    await b.setWindowSize(1100, 760);
  });

  it('does not zoom the page with Ctrl+plus, Ctrl+minus or Ctrl+wheel', async function () {
    const b = app.browser;
    const size = () => b.execute(() => [window.innerWidth, window.innerHeight, window.devicePixelRatio]);
    const before = await size();
    for (const key of ['+', '=', '-', '0']) await b.keys(['Control', key]);
    await b.action('wheel').scroll({ x: 500, y: 300, deltaY: -400 }).perform();
    await b.performActions([
      { type: 'key', id: 'kb', actions: [{ type: 'keyDown', value: '\uE009' }] },
      { type: 'wheel', id: 'wh', actions: [{ type: 'scroll', x: 500, y: 300, deltaX: 0, deltaY: -400, origin: 'viewport' }] },
    ]);
    await b.releaseActions();
    await b.pause(300);
    assert.deepEqual(await size(), before);
  });

  it('answers a command from the page', async function () {
    assert.deepEqual(await app.invoke('list_trash'), { ok: [] });
  });

  it('rejects an unknown command with its name', async function () {
    assert.deepEqual(await app.invoke('no_such_command', {}), { err: 'Command no_such_command not found' });
  });

  it('delivers scan-progress from a real scan to the page', async function () {
    await app.record('scan-progress');
    const reply = await app.invoke('scan_folder', { path: folder });
    assert.deepEqual(reply, { ok: 3 });
    scanned = true;
    const seen = await app.recorded('scan-progress');
    assert.ok(seen.length > 0, 'no scan-progress event');
    // WebDriver does not keep the order of an object's keys; the JSON order is the back end's own test.
    for (const p of seen) assert.deepEqual(Object.keys(p).sort(), ['done', 'phase', 'total']);
    assert.ok(seen.some((p) => p.phase === 2 && p.done === 3 && p.total === 3), JSON.stringify(seen));
  });

  it('serves a scanned photo whose path holds spaces, "#", "%" and non-ASCII letters', async function () {
    assert.ok(scanned, 'the scan above must have succeeded');
    assert.equal(await app.loadImage(convertFileSrc(path.join(folder, 'IMG 2 #%日本é.jpg'))), 'load');
    assert.equal(await app.loadImage(convertFileSrc(path.join(folder, 'sub', 'b.jpg'))), 'load');
  });

  it('serves the previews folder and refuses files outside the allowed folders', async function () {
    assert.ok(scanned, 'the scan above must have succeeded');
    const previews = path.join(app.localFolder, 'previews');
    makePhoto(path.join(previews, 'p #%é.jpg'));
    assert.equal(await app.loadImage(convertFileSrc(path.join(previews, 'p #%é.jpg'))), 'load');

    const outside = makePhoto(path.join(app.home, 'private', 'secret.jpg'));
    symlinkSync(outside, path.join(folder, 'link.jpg'));
    mkdirSync(path.join(app.home, 'private', 'dir'));
    symlinkSync(path.join(app.home, 'private'), path.join(folder, 'linked-folder'));
    writeFileSync(path.join(folder, 'not-a-photo.txt'), 'text');
    const refused = [
      convertFileSrc(outside),                                        // never scanned
      convertFileSrc(path.join(folder, 'link.jpg')),                  // a link out of the folder
      convertFileSrc(path.join(folder, 'linked-folder', 'secret.jpg')),
      convertFileSrc(path.join(folder, '..', 'private', 'secret.jpg')), // climbs
      convertFileSrc(path.join(folder, 'missing.jpg')),
      'asset://localhost/' + encodeURIComponent(encodeURIComponent(path.join(folder, 'a.jpg'))), // decoded once only
      'asset://localhost/relative%2Fa.jpg',
    ];
    for (const url of refused) assert.equal(await app.loadImage(url), 'error', url);
  });

  it('serves the card form of a large photo as an upright card-size JPEG, and a small photo as it is', async function () {
    const cards = path.join(app.home, 'Pictures', 'Cards ?card #');
    makePhoto(path.join(cards, 'wide.jpg'), { width: 2000, height: 1500 });
    makePhoto(path.join(cards, 'small.jpg'), { width: 400, height: 300 });
    // Stored 2000 x 1500, upright 1500 x 2000 once its EXIF orientation is applied.
    const turned = makePhoto(path.join(cards, 'turned.jpg'), { width: 2000, height: 1500 });
    const png = makePhoto(path.join(cards, 'marked.png'), { width: 2000, height: 1500 });
    for (const f of [turned, png]) execFileSync('exiftool', ['-q', '-overwrite_original', '-Orientation#=6', f]);
    assert.deepEqual(await app.invoke('scan_folder', { path: cards }), { ok: 4 });
    const size = (url) => app.browser.executeAsync((url, done) => {
      const img = new Image();
      img.onload = () => done([img.naturalWidth, img.naturalHeight]);
      img.onerror = () => done('error');
      img.src = url;
    }, url);
    const previews = path.join(app.localFolder, 'previews');
    const before = readdirSync(previews).length;
    const card = (name) => convertFileSrc(path.join(cards, name)) + '?card';
    assert.deepEqual(await size(card('wide.jpg')), [480, 360]);
    // The web view turns the photo itself by its EXIF orientation; the card comes turned.
    assert.deepEqual(await size(convertFileSrc(turned)), [1500, 2000]);
    assert.deepEqual(await size(card('turned.jpg')), [480, 640]);
    // A PNG it draws as stored, whatever its EXIF says; so does its card.
    assert.deepEqual(await size(convertFileSrc(png)), [2000, 1500]);
    assert.deepEqual(await size(card('marked.png')), [480, 360]);
    assert.deepEqual(await size(card('small.jpg')), [400, 300]);
    assert.equal(readdirSync(previews).length, before + 3);
    // Found again, and the same answers as the file's for what the scope refuses.
    assert.deepEqual(await size(card('wide.jpg')), [480, 360]);
    const outside = makePhoto(path.join(app.home, 'elsewhere', 'wide.jpg'), { width: 2000, height: 1500 });
    assert.equal(await app.loadImage(convertFileSrc(outside) + '?card'), 'error');
    assert.equal(await app.loadImage(card('missing.jpg')), 'error');
  });

  it('stays on its own origin and opens no other window', async function () {
    const b = app.browser;
    const opened = await b.execute(() => window.open('https://example.com/') === null);
    assert.equal(opened, true);
    await b.execute(() => { window.location.href = 'file:///etc/passwd'; });
    await b.pause(500);
    assert.equal(await b.getUrl(), 'app://localhost/');
    assert.equal((await b.getWindowHandles()).length, 1);
  });
});

describe('shell without --automation', function () {
  it('lets no WebDriver session drive it', async function () {
    await assert.rejects(startApp({ automation: false, sessionTimeout: 8000 }));
  });
});
