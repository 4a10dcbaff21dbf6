// Timings of the whole program in its real window (run under Xvfb):
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" node e2e/bench/results-bench.mjs [--quick]
//
// 1. The fixture folder: drop to results view, with a fresh HOME (cold: no cache,
//    no previews) and again in the same program (warm); reference: the same scan
//    and regroup invoked straight from the page, without the page's views.
// 2. 100,000 photos in 2,000 groups (fixture/make-many.py): drop to results;
//    the results view rendered (the duplicates tab mounted from the blurry tab:
//    2,000 group cards, 100,000 photo cards), goal 1 s; a step of the sharpness
//    slider with tens of thousands of photos below the threshold, goal 100 ms.
//    Reference: one idle frame (two animation frames with nothing to do).
// Every figure is the median of several runs, timed inside the page from the
// event to the second animation frame after it (the frame that shows it).
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { fixture, photoCopy, removeCopies } from '../lib/fixture.mjs';
import { runDir, startTavrek } from '../lib/user.mjs';
import { timedFrame } from '../lib/frames.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const quick = process.argv.includes('--quick');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (ms) => `${ms.toFixed(1)} ms`;
const report = {};

const idleFrame = (t) => timedFrame(t, '');

// A large scan outlasts one WebDriver request: the page notes the time the new
// results view was drawn, and the bench polls for that note.
async function dropToResults(t, folder, timeout = 600000) {
  await t.run((dropped) => {
    const old = document.querySelector('main.results');
    if (old) old.__e2eOld = true;
    window.__tResults = null;
    const t0 = performance.now();
    const check = () => {
      const m = document.querySelector('main.results');
      if (m && !m.__e2eOld && m.querySelector('.tabs')) requestAnimationFrame(() => requestAnimationFrame(() => (window.__tResults = performance.now() - t0)));
      else setTimeout(check, 5);
    };
    window.__tavrek.emit('tavrek://drag-drop', { type: 'drop', paths: [dropped] });
    check();
  }, folder);
  return t.until(() => window.__tResults, [], { timeout, message: 'no results view' });
}

const backEndOnly = (t, folder) =>
  t.browser.executeAsync((folder, done) => {
    const h = window.webkit.messageHandlers.tavrek;
    const t0 = performance.now();
    h.postMessage({ cmd: 'scan_folder', args: JSON.stringify({ path: folder }) })
      .then(() => h.postMessage({ cmd: 'regroup', args: JSON.stringify({ threshold: 6 }) }))
      .then((text) => {
        JSON.parse(text);
        done(performance.now() - t0);
      });
  }, folder);

async function fixtureTimes() {
  const fx = fixture();
  const copy = photoCopy(fx);
  const cold = [];
  for (let i = 0; i < (quick ? 1 : 3); i++) {
    const t = await startTavrek({ journey: 'bench', env: copy.env });
    await t.closeGuide();
    cold.push(await dropToResults(t, copy.photos));
    await t.stop();
  }
  const t = await startTavrek({ journey: 'bench', env: copy.env });
  await t.closeGuide();
  await dropToResults(t, copy.photos);
  const warm = [];
  const direct = [];
  for (let i = 0; i < 5; i++) {
    await new Promise((r) => setTimeout(r, 500));
    warm.push(await dropToResults(t, copy.photos));
    await new Promise((r) => setTimeout(r, 500));
    direct.push(await backEndOnly(t, copy.photos));
  }
  await t.stop();
  removeCopies();
  report.fixture = { photos: fx.localPhotos, coldMs: median(cold), warmMs: median(warm), warmBackEndMs: median(direct) };
  console.log(`fixture (${fx.localPhotos} photos): drop to results cold ${fmt(median(cold))}, warm ${fmt(median(warm))}; ` +
    `reference scan+regroup from the page ${fmt(median(direct))} (warm/reference ${(median(warm) / median(direct)).toFixed(2)})`);
}

function manyFolder() {
  const dir = path.join(here, '..', 'out', 'many-2000x50');
  if (!existsSync(path.join(dir, '.done'))) {
    execFileSync('rm', ['-rf', dir]);
    mkdirSync(dir, { recursive: true });
    const t0 = Date.now();
    execFileSync('python3', [path.join(here, '..', 'fixture', 'make-many.py'), dir, '2000', '50']);
    writeFileSync(path.join(dir, '.done'), '');
    console.log(`made 100,000 photos in ${((Date.now() - t0) / 1000).toFixed(1)} s`);
  }
  return dir;
}

async function manyTimes() {
  const folder = manyFolder();
  const t = await startTavrek({ journey: 'bench' });
  await t.closeGuide();
  const scan = await dropToResults(t, folder);
  const counts = await t.run(() => [document.querySelectorAll('.group-card').length, document.querySelectorAll('.photo-card').length]);
  console.log(`100,000 photos: drop to results ${fmt(scan)}; shown ${counts[0]} groups, ${counts[1]} photo cards`);
  await new Promise((r) => setTimeout(r, 1500));
  await t.shot('results-100k');

  const idle = [];
  for (let i = 0; i < 5; i++) idle.push(await idleFrame(t));

  // The results view: the duplicates tab mounted anew (from the blurry tab).
  const tabs = "const b = document.querySelectorAll('.tab'); b[args[0]].click();";
  const render = [];
  const unmount = [];
  for (let i = 0; i < (quick ? 2 : 5); i++) {
    unmount.push(await timedFrame(t, tabs, 1));
    await t.run(() => document.getElementById('blur-slider').value);
    render.push(await timedFrame(t, tabs, 0));
    const n = await t.run(() => document.querySelectorAll('.photo-card').length);
    if (n !== counts[1]) throw new Error(`rendered ${n} photo cards`);
  }

  // The sharpness slider, one step at a time, with about half the photos below it.
  await timedFrame(t, tabs, 1);
  const setSlider = `
    const s = document.getElementById('blur-slider');
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    set.call(s, String(args[0]));
    s.dispatchEvent(new Event('input', { bubbles: true }));`;
  const photos = (await t.invoke('regroup', { threshold: 6 })).ok.photos;
  const scores = photos.map((p) => p.blur).filter((b) => b !== null).sort((a, b) => a - b);
  const { step, max } = await t.run(() => {
    const s = document.getElementById('blur-slider');
    return { step: Number(s.step), max: Number(s.max) };
  });
  const start = Math.min(max - 10 * step, Math.round(scores[Math.floor(scores.length / 2)] / step) * step);
  const mount = await timedFrame(t, setSlider, start);
  // The slider's read-out counts every photo below; the grid puts only its first cells on the page.
  const below = await t.run(() => {
    const cells = document.querySelectorAll('.blur-grid:not(.borderline) .cell').length;
    const all = Number((document.querySelector('#blur-slider')?.closest('.toolbar')?.querySelector('.toolbar-value')?.textContent ?? '').replace(/[^0-9]/g, ''));
    return `${all || '?'} (${cells} on the page)`;
  });
  const moves = [];
  for (let i = 1; i <= 10; i++) moves.push(await timedFrame(t, setSlider, start + (i % 2 ? step : 0)));
  const cellsAfter = await t.run(() => document.querySelectorAll('.blur-grid .cell').length);
  await t.shot('blurry-100k');
  await t.stop();

  report.many = {
    photos: photos.length,
    groups: counts[0],
    dropToResultsMs: scan,
    idleFrameMs: median(idle),
    renderDuplicatesMs: median(render),
    leaveDuplicatesMs: median(unmount),
    blurryBelow: below,
    blurryCells: cellsAfter,
    sliderFirstMs: mount,
    sliderStepMs: median(moves),
  };
  console.log(`  idle frame (reference) ${fmt(median(idle))}`);
  console.log(`  results view: duplicates tab rendered ${fmt(median(render))} (goal 1000 ms; ${(median(render) / median(idle)).toFixed(0)}x an idle frame); left for the blurry tab ${fmt(median(unmount))}`);
  console.log(`  sharpness slider: one step ${fmt(median(moves))} with ${below} photos below (goal 100 ms; ${(median(moves) / median(idle)).toFixed(1)}x an idle frame); the first move from the scan's threshold ${fmt(mount)}`);
}

await fixtureTimes();
await manyTimes();
mkdirSync(path.join(runDir, 'bench'), { recursive: true });
writeFileSync(path.join(runDir, 'bench', 'results.json'), JSON.stringify(report, null, 2));
console.log(`figures in ${path.join(runDir, 'bench', 'results.json')}`);
