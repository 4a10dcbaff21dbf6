// A library of thousands of photos in the real window (run under Xvfb):
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" node e2e/bench/photos-bench.mjs [--sizes 1000,4000] [--runs 3] [--binary PATH]
//
// The folders come from bench/make_photo_corpus.sh --lookalike (2.5-megapixel
// JPEGs in groups of four look-alikes), made once under e2e/out/photos-N.
// Each run, with a fresh HOME: the folder dropped on the window until its
// results view is drawn, against `tavrek-bench scan` on the same folder with a
// fresh data folder in the same run (goal: within 1.15 times); the web
// process's CPU time over the scan; a step of the sharpness slider and a switch
// back to the duplicates tab, before and after every group of the duplicates
// tab has been scrolled into view (goals: after within 1.5 times of before,
// under 300 ms and 500 ms); the web process's peak resident memory (VmHWM; goal
// at most 1.5 GB, and at 4 times the photos at most 1.2 times that). Figures
// are medians of the runs; an idle frame is the reference of the page timings.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildDir, repoDir } from '../lib/app.mjs';
import { backEndSeconds, cpuSeconds, dropToResults, median, statusKb, webProcess } from '../lib/bench.mjs';
import { runDir, startTavrek } from '../lib/user.mjs';
import { timedFrame } from '../lib/frames.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const arg = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const sizes = arg('sizes', '1000,4000').split(',').map(Number);
const runs = Number(arg('runs', '3'));
const binary = path.resolve(arg('binary', path.join(buildDir, 'tavrek')));
process.env.TAVREK_E2E_BINARY = binary;

const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const ms = (x) => `${x.toFixed(0)} ms`;

function corpus(n) {
  const dir = path.join(here, '..', 'out', `photos-${n}`);
  if (!existsSync(path.join(dir, '.done'))) {
    rmSync(dir, { recursive: true, force: true });
    execFileSync(path.join(repoDir, 'bench', 'make_photo_corpus.sh'), ['--lookalike', dir, String(n)], { stdio: 'inherit' });
    writeFileSync(path.join(dir, '.done'), '');
  }
  return dir;
}

const clickTab = "document.querySelectorAll('.tab')[args[0]].click();";
const setSlider = `
  const s = document.getElementById('blur-slider');
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(s, String(args[0]));
  s.dispatchEvent(new Event('input', { bubbles: true }));`;

// Slider steps on the blurry tab (from the scan's threshold, one step up and
// back), then switches back to the duplicates tab from the blurry tab.
async function interactions(t) {
  await timedFrame(t, clickTab, 1);
  const { step, value } = await t.run(() => {
    const s = document.getElementById('blur-slider');
    return { step: Number(s.step), value: Number(s.value) };
  });
  const steps = [];
  for (let i = 1; i <= 6; i++) steps.push(await timedFrame(t, setSlider, value + (i % 2 ? step : 0)));
  const switches = [];
  for (let i = 0; i < 3; i++) {
    if (i > 0) await timedFrame(t, clickTab, 1);
    await pause(200);
    switches.push(await timedFrame(t, clickTab, 0));
  }
  return { sliderMs: median(steps), tabMs: median(switches) };
}

// Scrolls the duplicates tab to its end a screen at a time, letting the
// pictures in view load; returns how many groups were seen on the page.
async function scrollEveryGroup(t) {
  await t.run(() => window.scrollTo(0, 0));
  let seen = 0;
  for (let i = 0; i < 100000; i++) {
    // The page answers a scroll at its next frames: the list's new cards, then their pictures.
    await t.browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));
    await t.imagesInView(20000);
    const s = await t.run(() => {
      const shown = [...document.querySelectorAll('.group-card[data-group]')].map((e) => {
        const r = e.getBoundingClientRect();
        return r.bottom > 0 && r.top < innerHeight ? Number(e.dataset.group) : -1;
      });
      const atEnd = scrollY + innerHeight >= document.documentElement.scrollHeight - 2 && !document.querySelector('.list-more');
      window.scrollBy(0, Math.round(innerHeight * 0.9));
      return { top: Math.max(-1, ...shown), atEnd };
    });
    seen = Math.max(seen, s.top + 1);
    if (s.atEnd) break;
  }
  await t.run(() => window.scrollTo(0, 0));
  return seen;
}

async function oneRun(folder) {
  const reference = backEndSeconds(folder, binary) * 1000;
  const t = await startTavrek({ journey: 'photos-bench' });
  try {
    await t.closeGuide();
    const pid = webProcess(t.home.home);
    const cpu0 = cpuSeconds(pid);
    const drop = await dropToResults(t, folder);
    const scanCpu = cpuSeconds(pid) - cpu0;
    // Where the peak is reached: by the scan and its results view, by the blurry tab, by the scroll.
    const stages = { scan: statusKb(pid, 'VmHWM') / 1024 };
    const groups = await t.run(() => Number(document.querySelector('.tab .count').textContent));
    const idle = [];
    for (let i = 0; i < 5; i++) idle.push(await timedFrame(t, ''));
    const before = await interactions(t);
    stages.tabs = statusKb(pid, 'VmHWM') / 1024;
    const seen = await scrollEveryGroup(t);
    stages.scroll = statusKb(pid, 'VmHWM') / 1024;
    if (seen !== groups) throw new Error(`scrolled through ${seen} of ${groups} groups`);
    const after = await interactions(t);
    const hwm = statusKb(pid, 'VmHWM') / 1024;
    const rss = statusKb(pid, 'VmRSS') / 1024;
    return { reference, drop, scanCpu, groups, idle: median(idle), before, after, hwm, rss, stages };
  } finally {
    await t.stop();
  }
}

const report = { binary, sizes: {} };
for (const n of sizes) {
  const folder = corpus(n);
  const all = [];
  for (let i = 0; i < runs; i++) {
    const r = await oneRun(folder);
    all.push(r);
    console.log(`  ${n} photos, run ${i + 1}: ${JSON.stringify(r)}`);
  }
  const m = (f) => median(all.map(f));
  const s = {
    photos: n,
    groups: all[0].groups,
    dropMs: m((r) => r.drop),
    backEndMs: m((r) => r.reference),
    dropOverBackEnd: m((r) => r.drop / r.reference),
    scanCpuSeconds: m((r) => r.scanCpu),
    idleFrameMs: m((r) => r.idle),
    sliderBeforeMs: m((r) => r.before.sliderMs),
    sliderAfterMs: m((r) => r.after.sliderMs),
    sliderRatio: m((r) => r.after.sliderMs / r.before.sliderMs),
    tabBeforeMs: m((r) => r.before.tabMs),
    tabAfterMs: m((r) => r.after.tabMs),
    tabRatio: m((r) => r.after.tabMs / r.before.tabMs),
    peakMb: m((r) => r.hwm),
    endRssMb: m((r) => r.rss),
  };
  report.sizes[n] = s;
  console.log(
    `${n} photos (${s.groups} groups): drop to results ${ms(s.dropMs)}, back end alone ${ms(s.backEndMs)} ` +
      `(ratio ${s.dropOverBackEnd.toFixed(2)}, goal 1.15); web process CPU over the scan ${s.scanCpuSeconds.toFixed(1)} s\n` +
      `  slider step ${ms(s.sliderBeforeMs)} before the scroll, ${ms(s.sliderAfterMs)} after (ratio ${s.sliderRatio.toFixed(2)}, goal 1.5; under 300 ms)\n` +
      `  back to duplicates ${ms(s.tabBeforeMs)} before, ${ms(s.tabAfterMs)} after (ratio ${s.tabRatio.toFixed(2)}, goal 1.5; under 500 ms); idle frame ${ms(s.idleFrameMs)}\n` +
      `  web process peak ${s.peakMb.toFixed(0)} MB (goal 1536 MB), ${s.endRssMb.toFixed(0)} MB at the end`,
  );
}
if (sizes.length > 1) {
  const a = report.sizes[sizes[0]].peakMb;
  const b = report.sizes[sizes[sizes.length - 1]].peakMb;
  console.log(`peak at ${sizes[sizes.length - 1]} over ${sizes[0]} photos: ${(b / a).toFixed(2)} (goal 1.2)`);
}
mkdirSync(path.join(runDir, 'bench'), { recursive: true });
const file = path.join(runDir, 'bench', `photos-${path.basename(path.dirname(binary))}.json`);
writeFileSync(file, JSON.stringify(report, null, 2));
console.log(`figures in ${file}`);
// A driver's connection left open must not keep the finished bench waiting.
process.exit(0);
