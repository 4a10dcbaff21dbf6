// Camera-size photos in the real window, the whole road a user takes (run under Xvfb):
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" node e2e/bench/camera-bench.mjs \
//     [--folders camera:300,camera:1000,lookalike:300] [--runs 3] [--binary PATH] [--shots] [--cap-gb 9]
//     [--shader-cache]
//
// camera:N is bench/make_photo_corpus.sh --camera (24-megapixel JPEGs in bursts
// of three look-alikes, some shot upright, some blurred), made once under
// e2e/out/camera-N, the smaller folders as links to the first photos of the
// largest; lookalike:N is the photos bench's 2.5-megapixel folder.
//
// Each run, with a fresh HOME: the folder dropped until its results are drawn
// (against `tavrek-bench scan` on the same folder in the same run); every group
// of the duplicates tab scrolled into view a step at a time; the blurry tab
// opened and scrolled to its end; the viewer opened on the first blurry photo
// and stepped ten times; every blurry photo moved (select all, the review,
// confirm); the trash view opened and scrolled; the batch put back.
//
// What is drawn is read from the screen (screen-probe.mjs): a picture counts
// once its place in the window holds more than the empty frame's flat colour,
// in a grab of the X server, which is after the web view has decoded, painted
// and composited it. An image element's `complete` or `decode()` says the file
// is read or decoded, not that the frame the user sees shows it. A step is
// timed from the moment the page scrolled (or the tab was clicked, the key
// pressed) to the first grab, after the screen has moved, in which every
// picture in view is drawn. The viewer: until a picture of the new photo is
// shown (drawn, and not the photo before), and until the full picture is shown
// (the grab that matches the picture the viewer settles on, once the page has
// set its final source).
//
// The GL driver's cache of compiled shaders is off in every window the tests
// start. Under Xvfb the driver is Mesa's software one, which compiles each new
// kind of drawing it meets (a blend, a texture format) on the compositor's
// thread: a view's first frame can wait 0.4 s on that, once per start. A user's
// driver keeps what it compiled; with --shader-cache the runs keep it too, in
// e2e/out/shader-cache/<build>, after a first run that fills it and is not counted.
//
// Figures per folder are medians of the runs (a step figure: the median of the
// run's steps); the web process's peak resident memory (VmHWM) over the road,
// and where it was reached. References in the same run: an idle frame, and the
// back end's scan for the drop.
import { execFileSync } from 'node:child_process';
import { existsSync, linkSync, mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildDir, repoDir } from '../lib/app.mjs';
import { backEndSeconds, dropToResults, median, statusKb, webProcess } from '../lib/bench.mjs';
import { timedFrame } from '../lib/frames.mjs';
import { makeHome, runDir, startTavrek } from '../lib/user.mjs';
import { changedShare, painted, startProbe } from './screen-probe.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const outDir = path.join(here, '..', 'out');
const arg = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const folders = arg('folders', 'camera:300,camera:1000,lookalike:300')
  .split(',')
  .map((s) => {
    const [kind, n] = s.split(':');
    if (kind !== 'camera' && kind !== 'lookalike') throw new Error(`unknown folder kind ${kind}`);
    return { kind, n: Number(n) };
  });
const runs = Number(arg('runs', '3'));
const binary = path.resolve(arg('binary', path.join(buildDir, 'tavrek')));
const shaderCache = process.argv.includes('--shader-cache')
  ? path.join(outDir, 'shader-cache', path.basename(path.dirname(binary)))
  : null;
const shaderEnv = shaderCache ? { MESA_SHADER_CACHE_DISABLE: 'false', MESA_SHADER_CACHE_DIR: shaderCache } : {};
const shots = process.argv.includes('--shots');
// A web process grown past this cuts a scroll short; past a third more, the run
// stops. The figures so far are kept.
const capKb = Number(arg('cap-gb', '9')) * 1024 * 1024;
process.env.TAVREK_E2E_BINARY = binary;

const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const STEP_TIMEOUT = 30000;
const VIEWER_STEPS = 10;

// ---- Folders

const photoCount = (dir) => readdirSync(dir).filter((f) => /\.jpe?g$/i.test(f)).length;

// A folder marked done but short of photos is never made again: its photos
// may be in the trash of a bench running meanwhile, which puts them back.
function made(dir, n, make) {
  if (existsSync(path.join(dir, '.done'))) {
    if (photoCount(dir) === n) return dir;
    throw new Error(`${dir} holds ${photoCount(dir)} photos, not ${n}: is another bench using it? (remove it to have it made again)`);
  }
  rmSync(dir, { recursive: true, force: true });
  make();
  if (photoCount(dir) !== n) throw new Error(`${dir}: ${photoCount(dir)} photos made, not ${n}`);
  writeFileSync(path.join(dir, '.done'), '');
  return dir;
}

function corpus({ kind, n }) {
  const script = path.join(repoDir, 'bench', 'make_photo_corpus.sh');
  if (kind === 'lookalike') {
    const dir = path.join(outDir, `photos-${n}`);
    return made(dir, n, () => execFileSync(script, ['--lookalike', dir, String(n)], { stdio: 'inherit' }));
  }
  const dir = path.join(outDir, `camera-${n}`);
  if (existsSync(path.join(dir, '.done'))) return made(dir, n);
  // A 24-megapixel folder is gigabytes: a smaller folder is the first photos
  // of the largest one made already, or asked for, linked.
  const madeBefore = readdirSync(outDir)
    .map((d) => /^camera-(\d+)$/.exec(d))
    .filter((m) => m && existsSync(path.join(outDir, m[0], '.done')))
    .map((m) => Number(m[1]));
  const largest = Math.max(n, ...madeBefore, ...folders.filter((f) => f.kind === 'camera').map((f) => f.n));
  const big = path.join(outDir, `camera-${largest}`);
  made(big, largest, () => execFileSync(script, ['--camera', big, String(largest)], { stdio: 'inherit' }));
  if (n === largest) return big;
  return made(dir, n, () => {
    mkdirSync(dir, { recursive: true });
    for (const f of readdirSync(big).filter((f) => f.endsWith('.JPG')).sort().slice(0, n)) linkSync(path.join(big, f), path.join(dir, f));
  });
}

// ---- In the page

/**
 * Every picture in view: the band of it that nothing covers (a sticky bar, the
 * toast), and the colour of its empty frame.
 */
const picturesInView = (within) =>
  [...document.querySelectorAll(within ? `${within} img` : 'img')]
    .map((img) => {
      const r = img.getBoundingClientRect();
      const x = Math.max(0, r.left), right = Math.min(innerWidth, r.right);
      if (right - x < 48 || img.closest('[inert]')) return null;
      // Rows of points across the picture: those whose every point hits the
      // picture's own frame (its badges and controls included) are seen.
      const frame = img.parentElement;
      const seen = (y) => {
        for (let i = 0; i <= 6; i++) {
          const e = document.elementFromPoint(x + 2 + ((right - x - 4) * i) / 6, y);
          if (!e || !(e === img || frame.contains(e))) return false;
        }
        return true;
      };
      let top = null, bottom = null;
      for (let y = Math.max(0, r.top) + 2; y < Math.min(innerHeight, r.bottom) - 1; y += 4) {
        if (seen(y)) {
          if (top === null) top = y;
          bottom = y;
        } else if (top !== null) break;
      }
      if (top === null || bottom - top < 48) return null;
      let ground = [0, 0, 0];
      for (let e = frame; e; e = e.parentElement) {
        const m = getComputedStyle(e).backgroundColor.match(/rgba?\(([\d.]+), ([\d.]+), ([\d.]+)(?:, ([\d.]+))?\)/);
        if (m && (m[4] === undefined || Number(m[4]) > 0.9)) {
          ground = [Number(m[1]), Number(m[2]), Number(m[3])];
          break;
        }
      }
      return { x, y: top, w: right - x, h: bottom - top, ground, src: img.getAttribute('src') };
    })
    .filter(Boolean);

// The page's clock is the epoch's, as the probe's is.
const pageNow = () => performance.timeOrigin + performance.now();

// ---- Timing what is drawn

/**
 * Runs `action` in the page (a function body) and resolves with { drawn, frame }:
 * the ms until every picture in view (inside `within`) is drawn on the screen
 * (null when the action left no picture in view), and until the page's second
 * animation frame after the action, the one that shows its outcome. The screen
 * must first have moved from how it was before the action; with `fresh`, the
 * place of every picture too.
 */
async function drawnAfter(t, probe, action, { within = null, settle, fresh = false } = {}) {
  probe.resume();
  await probe.waitFrames(() => probe.frames.length >= 2, 2000);
  const [t0, frame] = await t.browser.executeAsync(
    (body, done) => {
      const t0 = performance.timeOrigin + performance.now();
      new Function(body)();
      requestAnimationFrame(() => requestAnimationFrame(() => done([t0, performance.timeOrigin + performance.now() - t0])));
      // Beside what is drawn, when the elements say their pictures are loaded:
      // every picture in view `complete`, checked at every frame.
      window.__loadedAfter = null;
      const check = () => {
        const all = [...document.images].every((img) => {
          const r = img.getBoundingClientRect();
          return r.bottom <= 0 || r.top >= innerHeight || r.width === 0 || (img.complete && img.naturalWidth > 0);
        });
        if (all) window.__loadedAfter = performance.timeOrigin + performance.now() - t0;
        else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    },
    action,
  );
  if (settle) await settle();
  const rects = await t.run(picturesInView, within);
  const frames = probe.frames;
  const before = frames.filter((f) => f.t < t0).at(-1) ?? frames[0];
  let next = 0;
  let moved = false;
  let drawn = null;
  const look = () => {
    for (; next < frames.length; next++) {
      const f = frames[next];
      if (f.t < t0) continue;
      if (!moved && changedShare(before, f) < 0.05) continue;
      moved = true;
      // A new view (a tab, a modal) must not be taken for drawn by what the
      // view before it showed at the same place: each picture's place has changed.
      if (rects.every((r) => painted(f, r, r.ground) && (!fresh || changedShare(before, f, r) > 0.5))) {
        drawn = f.t - t0;
        return true;
      }
    }
    return false;
  };
  if (rects.length > 0) await probe.waitFrames(look, STEP_TIMEOUT);
  await probe.pause();
  if (rects.length > 0 && drawn === null) undrawn(frames.at(-1), rects, action);
  const loaded = await t.run(() => window.__loadedAfter);
  return { drawn: rects.length === 0 ? null : (drawn ?? STEP_TIMEOUT), frame, loaded, pictures: rects.length };
}

// A step whose pictures were never all drawn: the screen as last grabbed (its
// tiles' colours) and the pictures still blank, kept beside the figures.
let undrawnCount = 0;
function undrawn(frame, rects, action) {
  const dir = path.join(runDir, 'bench', 'undrawn');
  mkdirSync(dir, { recursive: true });
  const n = String(++undrawnCount).padStart(3, '0');
  const px = Buffer.alloc(frame.cols * frame.rows * 3);
  for (let i = 0; i < frame.cols * frame.rows; i++) px.set(frame.tiles.subarray(4 * i, 4 * i + 3), 3 * i);
  writeFileSync(path.join(dir, `${n}.ppm`), Buffer.concat([Buffer.from(`P6 ${frame.cols} ${frame.rows} 255\n`), px]));
  const blank = rects.filter((r) => !painted(frame, r, r.ground));
  writeFileSync(path.join(dir, `${n}.json`), JSON.stringify({ action, blank, all: rects.length }, null, 2));
  console.log(`    pictures not drawn after ${STEP_TIMEOUT} ms: ${blank.length} of ${rects.length} (${path.join(dir, n)}.*)`);
}

/** Scrolls the page to its end a step at a time: the drawn time and the frame of every step. */
async function scrollThrough(t, probe, where, guard, shot) {
  const steps = [];
  const loads = [];
  const frames = [];
  for (let i = 0; i < 100000; i++) {
    const atEnd = await t.run(() => {
      const el = document.scrollingElement;
      return el.scrollTop + el.clientHeight >= el.scrollHeight - 2 && !document.querySelector('.list-more');
    });
    if (atEnd) break;
    const step = await drawnAfter(t, probe, 'window.scrollBy(0, Math.round(innerHeight * 0.9));');
    if (step.drawn !== null) steps.push(step.drawn);
    if (step.loaded !== null) loads.push(step.loaded);
    frames.push(step.frame);
    if (shot && i === 3) await shot();
    if (guard(`${where} after ${i + 1} steps`)) break;
  }
  return { steps, frames, loads };
}

// ---- The viewer

// Records every source the viewer's pictures are given, with the page's time.
const watchViewer = () => {
  window.__viewerSources = [];
  const note = (img) => window.__viewerSources.push({ t: performance.timeOrigin + performance.now(), src: img.getAttribute('src') });
  window.__viewerObserver?.disconnect();
  window.__viewerObserver = new MutationObserver((list) => {
    for (const m of list) {
      if (m.type === 'attributes' && m.target instanceof HTMLImageElement && m.target.closest('.lightbox')) note(m.target);
      for (const n of m.addedNodes ?? [])
        if (n instanceof Element) for (const img of n.matches('img') ? [n] : n.querySelectorAll('img')) if (img.closest('.lightbox')) note(img);
    }
  });
  window.__viewerObserver.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['src'] });
};

// The picture the viewer shows once it has settled: its source has not changed
// for a while and is drawn. Null until then.
const viewerSettled = () => {
  const imgs = [...document.querySelectorAll('.lightbox img')].filter((i) => i.getAttribute('src') && i.complete && i.naturalWidth > 0);
  // Where a card-size stand-in and the full picture are both on the page, the full one is the one the viewer settles on.
  const img = imgs.filter((i) => !i.getAttribute('src').endsWith('?card')).at(-1) ?? imgs.at(-1);
  const last = window.__viewerSources.at(-1);
  if (!img || !last || performance.timeOrigin + performance.now() - last.t < 1200) return null;
  const r = img.getBoundingClientRect();
  const stage = document.querySelector('.lightbox-stage') ?? document.querySelector('.lightbox');
  const m = getComputedStyle(document.querySelector('.lightbox')).backgroundColor.match(/rgba?\(([\d.]+), ([\d.]+), ([\d.]+)/);
  const s = stage.getBoundingClientRect();
  const x = Math.max(r.left, s.left), y = Math.max(r.top, s.top);
  const src = img.getAttribute('src');
  const set = window.__viewerSources.filter((e) => e.src === src)[0];
  return {
    rect: { x, y, w: Math.min(r.right, s.right) - x, h: Math.min(r.bottom, s.bottom) - y },
    ground: m ? [Number(m[1]), Number(m[2]), Number(m[3])] : [19, 19, 19],
    src,
    finalSet: set ? set.t : 0,
    name: document.querySelector('.lightbox-name')?.textContent,
  };
};

/** Runs `action` (opening or stepping the viewer); the ms until a picture, and until the full one, is shown. */
async function viewerAfter(t, probe, action) {
  probe.resume();
  await probe.waitFrames(() => probe.frames.length >= 2, 2000);
  await t.run(watchViewer);
  const t0 = await t.run(new Function(`const t0 = performance.timeOrigin + performance.now(); ${action}; return t0;`));
  const end = await t.until(viewerSettled, [], { timeout: 60000, message: 'the viewer did not settle' });
  await pause(150);
  const frames = await probe.pause();
  const { rect, ground } = end;
  const before = frames.filter((f) => f.t < t0).at(-1) ?? frames[0];
  const last = frames.at(-1);
  let shown = null;
  let full = null;
  for (const f of frames) {
    if (f.t < t0) continue;
    if (shown === null && painted(f, rect, ground) && changedShare(before, f, rect) > 0.3) shown = f.t - t0;
    if (full === null && f.t >= end.finalSet && changedShare(f, last, rect, 3) < 0.03) full = f.t - t0;
  }
  // A picture that never differed from the one before (the same photo again) is shown at once.
  return { shown: shown ?? full, full, src: end.src, name: end.name };
}

// ---- One run

const clickTab = (i) => `document.querySelectorAll('.tab')[${i}].click();`;

async function oneRun(folder, count, label, shots) {
  const reference = backEndSeconds(folder, binary) * 1000;
  // The trash lies in HOME: it is removed only once the folder is whole again.
  const home = makeHome();
  const t = await startTavrek({ journey: `camera-bench-${label}`, home, env: shaderEnv });
  const probe = await startProbe();
  const r = { reference, stages: {} };
  let pid;
  const hwm = () => statusKb(pid, 'VmHWM') / 1024;
  // Past the cap a scroll ends where it is (and the road goes on from the top
  // of the page, which lets most of the pictures go); past a third more the run ends.
  const guard = (where) => {
    const rss = statusKb(pid, 'VmRSS');
    if (rss > capKb * 1.35) throw Object.assign(new Error(`web process past ${((capKb * 1.35) / 1048576).toFixed(1)} GB`), { capped: true });
    if (rss <= capKb || where === null) return false;
    r.scrollsCut = [...(r.scrollsCut ?? []), where];
    return true;
  };
  try {
    await t.closeGuide();
    pid = webProcess(t.home.home);
    await probe.calibrate(t);
    r.drop = await dropToResults(t, folder);
    r.stages.scan = hwm();
    r.groups = await t.run(() => Number(document.querySelectorAll('.tab .count')[0].textContent));
    r.blurry = await t.run(() => Number(document.querySelectorAll('.tab .count')[1].textContent));
    const idle = [];
    for (let i = 0; i < 5; i++) idle.push(await timedFrame(t, ''));
    r.idle = median(idle);
    await pause(1000);
    if (shots) await t.shot('duplicates');

    // Every group of the duplicates tab.
    await t.run(() => window.scrollTo(0, 0));
    const dup = await scrollThrough(t, probe, 'duplicates', guard, shots && (() => t.shot('duplicates-scrolled')));
    r.dupSteps = dup.steps;
    r.dupFrame = median(dup.frames);
    r.dupLoaded = dup.loads.length ? median(dup.loads) : null;
    r.stages.duplicates = hwm();

    // The blurry tab, drawn, then scrolled to its end: opened from the top of
    // the page, where the tabs are.
    await t.run(() => window.scrollTo(0, 0));
    await pause(1500);
    const tab = await drawnAfter(t, probe, clickTab(1), { fresh: true });
    r.blurryDrawn = tab.drawn;
    r.blurryFrame = tab.frame;
    r.blurryLoaded = tab.loaded;
    if (shots) await t.shot('blurry');
    const blur = await scrollThrough(t, probe, 'blurry', guard, shots && (() => t.shot('blurry-scrolled')));
    r.blurSteps = blur.steps;
    r.stages.blurry = hwm();

    // The viewer on the first blurry photo, then ten steps through the list.
    await t.run(() => window.scrollTo(0, 0));
    await pause(500);
    const open = await viewerAfter(t, probe, "document.querySelector('.blur-grid .cell .expand').click()");
    if (shots) await t.shot('viewer', { settle: 0 });
    const steps = [];
    for (let i = 0; i < VIEWER_STEPS; i++) {
      steps.push(
        await viewerAfter(t, probe, "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }))"),
      );
      if (shots) await t.shot(`viewer-${i + 1}`, { settle: 0 });
      guard(null);
    }
    r.viewerOpen = open;
    r.viewerSteps = steps;
    await t.run(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    await t.until(() => !document.querySelector('.lightbox'));
    r.stages.viewer = hwm();

    // Every blurry photo moved: select all, the review, confirm.
    await t.run(() => window.scrollTo(0, 0));
    await t.run(() => document.querySelector('.blur-actions .btn-ghost').click());
    await pause(500);
    const review = await drawnAfter(t, probe, "document.querySelector('.blur-actions .btn-danger').click();", {
      within: '.modal',
      fresh: true,
      settle: () => t.until(() => !!document.querySelector('.review-grid img')),
    });
    r.reviewDrawn = review.drawn;
    r.reviewLoaded = review.loaded;
    if (shots) await t.shot('move-review');
    await t.run(() => document.querySelector('.modal-actions .btn-danger').click());
    await t.until(() => !document.querySelector('.modal') && !!document.querySelector('.trash-link'), [], { timeout: 120000 });
    r.moved = (await t.invoke('list_trash')).ok.reduce((n, b) => n + b.photos.length, 0);

    // The trash view, drawn, then scrolled.
    await pause(500);
    const trashView = await drawnAfter(t, probe, "document.querySelector('.trash-link').click();", {
      fresh: true,
      settle: () => t.until(() => !!document.querySelector('.batch-head')),
    });
    r.trashDrawn = trashView.drawn;
    r.trashLoaded = trashView.loaded;
    if (shots) await t.shot('trash');
    const trash = await scrollThrough(t, probe, 'trash', guard);
    r.trashSteps = trash.steps;
    r.stages.trash = hwm();

    // Put back, so the folder is whole for the next run.
    await t.run(() => window.scrollTo(0, 0));
    await t.run(() => document.querySelector('.batch-head .btn-ghost').click());
    await t.until(() => !document.querySelector('.batch-head'), [], { timeout: 300000, message: 'the batch was not put back' });
  } catch (err) {
    if (!err.capped) throw err;
    r.capped = err.message;
  } finally {
    r.hwm = pid ? hwm() : null;
    // Whatever a stopped run left in the trash goes back into the folder.
    const left = await t.invoke('list_trash').catch(() => null);
    for (const b of left?.ok ?? []) await t.invoke('undo_trash', { batchId: b.batch_id });
    probe.stop();
    await t.stop();
    if (photoCount(folder) === count) home.remove();
    else console.log(`    ${folder} holds ${photoCount(folder)} of ${count} photos: the rest are in the trash under ${home.home}, kept`);
  }
  return r;
}

// ---- Figures

const fmt = (x) => (x === null || x === undefined || Number.isNaN(x) ? '—' : `${Math.round(x)} ms`);
const mb = (x) => (x === null || x === undefined ? '—' : `${Math.round(x)} MB`);

function summarise(all) {
  const m = (f) => {
    const xs = all.map(f).filter((x) => x !== null && x !== undefined && !Number.isNaN(x));
    return xs.length ? median(xs) : null;
  };
  const stepMedian = (xs) => (xs && xs.length ? median(xs) : null);
  return {
    runs: all.length,
    capped: all.filter((r) => r.capped).length,
    scrollsCut: all.flatMap((r) => r.scrollsCut ?? []),
    groups: all[0].groups,
    blurry: all[0].blurry,
    moved: all[0].moved,
    dropMs: m((r) => r.drop),
    backEndMs: m((r) => r.reference),
    dropOverBackEnd: m((r) => r.drop / r.reference),
    idleFrameMs: m((r) => r.idle),
    peakMb: m((r) => r.hwm),
    peakAfter: Object.fromEntries(['scan', 'duplicates', 'blurry', 'viewer', 'trash'].map((k) => [k, m((r) => r.stages[k])])),
    dupStepDrawnMs: m((r) => stepMedian(r.dupSteps)),
    dupStepDrawnWorstMs: m((r) => (r.dupSteps?.length ? Math.max(...r.dupSteps) : null)),
    dupSteps: m((r) => r.dupSteps?.length),
    dupScrollFrameMs: m((r) => r.dupFrame),
    blurryDrawnMs: m((r) => r.blurryDrawn),
    blurryFrameMs: m((r) => r.blurryFrame),
    blurryLoadedMs: m((r) => r.blurryLoaded),
    dupStepLoadedMs: m((r) => r.dupLoaded),
    blurStepDrawnMs: m((r) => stepMedian(r.blurSteps)),
    viewerOpenShownMs: m((r) => r.viewerOpen?.shown),
    viewerOpenFullMs: m((r) => r.viewerOpen?.full),
    viewerStepShownMs: m((r) => stepMedian(r.viewerSteps?.map((s) => s.shown))),
    viewerStepFullMs: m((r) => stepMedian(r.viewerSteps?.map((s) => s.full))),
    reviewDrawnMs: m((r) => r.reviewDrawn),
    reviewLoadedMs: m((r) => r.reviewLoaded),
    trashLoadedMs: m((r) => r.trashLoaded),
    trashDrawnMs: m((r) => r.trashDrawn),
    trashStepDrawnMs: m((r) => stepMedian(r.trashSteps)),
  };
}

function print(label, s) {
  const goal = (ok) => (ok === null ? '' : ok ? ' (goal met)' : ' (goal MISSED)');
  const camera = label.startsWith('camera');
  const under = (x, g) => (camera && x !== null ? goal(x <= g) : '');
  console.log(
    `${label} (${s.groups} groups, ${s.blurry} blurry, ${s.moved} moved; ${s.runs} runs${s.capped ? `, ${s.capped} stopped at the memory cap` : ''}):\n` +
      (s.scrollsCut.length ? `  scrolls cut short at the memory cap: ${s.scrollsCut.join('; ')}\n` : '') +
      `  drop to results ${fmt(s.dropMs)}, back end alone ${fmt(s.backEndMs)} (ratio ${s.dropOverBackEnd?.toFixed(2)}); idle frame ${fmt(s.idleFrameMs)}\n` +
      `  web process peak ${mb(s.peakMb)}${under(s.peakMb, 800)}; after the scan ${mb(s.peakAfter.scan)}, duplicates ${mb(s.peakAfter.duplicates)}, ` +
      `blurry ${mb(s.peakAfter.blurry)}, viewer ${mb(s.peakAfter.viewer)}, trash ${mb(s.peakAfter.trash)}\n` +
      `  duplicates: new pictures drawn ${fmt(s.dupStepDrawnMs)} after a scroll step${under(s.dupStepDrawnMs, 150)} ` +
      `(worst step ${fmt(s.dupStepDrawnWorstMs)}, ${s.dupSteps} steps); the step's frame ${fmt(s.dupScrollFrameMs)}, every picture \`complete\` ${fmt(s.dupStepLoadedMs)}\n` +
      `  blurry tab drawn ${fmt(s.blurryDrawnMs)}${under(s.blurryDrawnMs, 500)} (its frame ${fmt(s.blurryFrameMs)}, every picture \`complete\` ${fmt(s.blurryLoadedMs)}); a scroll step drawn ${fmt(s.blurStepDrawnMs)}\n` +
      `  viewer: open, a picture ${fmt(s.viewerOpenShownMs)}${under(s.viewerOpenShownMs, 100)}, the full one ${fmt(s.viewerOpenFullMs)}${under(s.viewerOpenFullMs, 1000)}; ` +
      `a step, a picture ${fmt(s.viewerStepShownMs)}${under(s.viewerStepShownMs, 100)}, the full one ${fmt(s.viewerStepFullMs)}${under(s.viewerStepFullMs, 1000)}\n` +
      `  move review drawn ${fmt(s.reviewDrawnMs)} (\`complete\` ${fmt(s.reviewLoadedMs)}); trash view drawn ${fmt(s.trashDrawnMs)} ` +
      `(\`complete\` ${fmt(s.trashLoadedMs)}), a scroll step drawn ${fmt(s.trashStepDrawnMs)}`,
  );
}

const report = { binary, folders: {} };
mkdirSync(path.join(runDir, 'bench'), { recursive: true });
const file = path.join(runDir, 'bench', `camera-${path.basename(path.dirname(binary))}.json`);
for (const f of folders) {
  const label = `${f.kind}-${f.n}`;
  const folder = corpus(f);
  const all = [];
  if (shaderCache && !existsSync(shaderCache)) {
    mkdirSync(shaderCache, { recursive: true });
    await oneRun(folder, f.n, label, false);
    console.log(`  ${label}: a first run filled the shader cache ${shaderCache}`);
  }
  for (let i = 0; i < runs; i++) {
    // Screenshots, when asked for, of the first run: each grid, the viewer at every step.
    const r = await oneRun(folder, f.n, label, shots && i === 0);
    all.push(r);
    if (photoCount(folder) !== f.n) throw new Error(`${folder} has ${photoCount(folder)} photos after the run, not ${f.n}`);
    console.log(`  ${label}, run ${i + 1}: ${JSON.stringify(r)}`);
  }
  const s = summarise(all);
  report.folders[label] = { ...s, all };
  writeFileSync(file, JSON.stringify(report, null, 2));
  print(label, s);
}
const cams = folders.filter((f) => f.kind === 'camera').map((f) => report.folders[`camera-${f.n}`]);
if (cams.length > 1 && cams[0].peakMb && cams.at(-1).peakMb) {
  const ratio = cams.at(-1).peakMb / cams[0].peakMb;
  console.log(`peak at ${cams.at(-1).groups} over ${cams[0].groups} groups: ${ratio.toFixed(2)} (goal 1.1)${ratio <= 1.1 ? ' (goal met)' : ' (goal MISSED)'}`);
}
console.log(`figures in ${file}`);
// A driver's connection left open must not keep the finished bench waiting.
process.exit(0);
