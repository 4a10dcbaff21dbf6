// Screenshots of the built page (ui/dist) in headless Chromium, for looking at
// the page as a person would. Not part of the build or the tests.
//
//   node scripts/shots.mjs [out-dir]      (default: ../shots)
//
// The page is served from a loopback server; a stand-in back end is injected
// into the page before its script runs (window.__tavrek and the message
// handler that the shell module talks to), answering every command from the
// fixture below. Photo URLs of the asset protocol are pointed at drawn SVG
// pictures served by the same server. Nothing here ships with the page.
import { createServer } from 'node:http';
import { mkdtempSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = dirname(fileURLToPath(import.meta.url));
const dist = resolve(here, '..', 'dist');
const outDir = resolve(process.argv[2] ?? join(here, '..', '..', 'shots'));
const CHROMIUM = process.env.CHROMIUM ?? '/usr/bin/chromium';

// ---------- Fixture ----------

const DIR = '/home/ana/Pictures/Lisbon 2024';
const T0 = 1718100000; // June 2024
let seq = 0;
function photo(name, blur, { size = 3_400_000, w = 4032, h = 3024, kind = null, hue } = {}) {
  seq++;
  const path = `${DIR}/${name}`;
  const preview = kind ? `/home/ana/.local/share/com.quelvane.tavrek/previews/${seq}.jpg` : path;
  return { path, name, size, width: w, height: h, taken: T0 + seq * 613, blur, preview, kind, hue: hue ?? (seq * 47) % 360 };
}

const photos = [
  photo('IMG_2041.JPG', 212, { hue: 200 }),
  photo('IMG_2041 copy.JPG', 212, { hue: 200 }),
  photo('DSC_0412.NEF', 265, { size: 24_800_000, w: 6048, h: 4024, kind: 'NEF', hue: 30 }),
  photo('DSC_0413.NEF', 241, { size: 24_600_000, w: 6048, h: 4024, kind: 'NEF', hue: 34 }),
  photo('DSC_0414.JPG', 198, { size: 5_100_000, hue: 28 }),
  photo('PXL_20240611_183012.jpg', 305, { size: 2_900_000, w: 4080, h: 3072, hue: 120 }),
  photo('PXL_20240611_183012(1).jpg', 305, { size: 2_900_000, w: 4080, h: 3072, hue: 120 }),
  photo('PXL_20240611_183012(2).jpg', 305, { size: 2_900_000, w: 4080, h: 3072, hue: 120 }),
  photo('IMG_2050.JPG', 12, { hue: 260 }),
  photo('IMG_2051.JPG', 18, { hue: 300 }),
  photo('IMG_2052.JPG', 25, { hue: 340 }),
  photo('IMG_2057.JPG', 33, { hue: 15 }),
  photo('IMG_2060.JPG', 41, { hue: 180 }),
  photo('IMG_2061.JPG', 58, { hue: 90 }),
  photo('IMG_2063.JPG', 77, { hue: 150 }),
  photo('IMG_2066.JPG', 104, { hue: 230 }),
  photo('IMG_2070.JPG', 188, { hue: 60 }),
  photo('IMG_2071.JPG', 220, { hue: 280 }),
  photo('IMG_2072.JPG', 240, { hue: 320 }),
  photo('IMG_2073.JPG', 330, { hue: 10 }),
];

const result = {
  photos: photos.map(({ hue, ...p }) => p),
  groups: [
    { indices: [2, 3, 4], suggested: 0, kind: 'similar', similarity: 92 },
    { indices: [5, 6, 7], suggested: 0, kind: 'exact', similarity: 100 },
    { indices: [0, 1], suggested: 0, kind: 'exact', similarity: 100 },
  ],
  reclaimable_bytes: 24_600_000 + 5_100_000 + 2 * 2_900_000 + 3_400_000,
  total_files: photos.length,
};

const batches = [
  {
    batch_id: '1718103000000',
    when: 1718103000000,
    bytes: 6_800_000,
    photos: [
      { stored_path: '/trash/1718103000000/IMG_1990.JPG', preview: `${DIR}/IMG_1990.JPG`, original: `${DIR}/IMG_1990.JPG`, name: 'IMG_1990.JPG', size: 3_400_000 },
      { stored_path: '/trash/1718103000000/IMG_1991.JPG', preview: `${DIR}/IMG_1991.JPG`, original: `${DIR}/IMG_1991.JPG`, name: 'IMG_1991.JPG', size: 3_400_000 },
    ],
  },
];

// ---------- Pictures ----------

function picture(path) {
  const p = photos.find((x) => x.path === path || x.preview === path);
  const hue = p?.hue ?? (path.length * 37) % 360;
  const soft = p && p.blur !== null && p.blur < 60 ? Math.max(2, (60 - p.blur) / 4) : 0;
  const portrait = /PXL/.test(path);
  const [w, h] = portrait ? [300, 400] : [400, 300];
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="hsl(${hue},55%,72%)"/><stop offset="1" stop-color="hsl(${(hue + 40) % 360},60%,88%)"/>
    </linearGradient>
    <filter id="f"><feGaussianBlur stdDeviation="${soft}"/></filter>
  </defs>
  <g filter="url(#f)">
    <rect width="${w}" height="${h}" fill="url(#sky)"/>
    <circle cx="${w * 0.72}" cy="${h * 0.3}" r="${h * 0.11}" fill="hsl(${(hue + 180) % 360},80%,92%)"/>
    <path d="M0 ${h * 0.7} Q ${w * 0.25} ${h * 0.5} ${w * 0.5} ${h * 0.66} T ${w} ${h * 0.6} V ${h} H 0 Z" fill="hsl(${hue},35%,38%)"/>
    <path d="M0 ${h * 0.85} Q ${w * 0.4} ${h * 0.72} ${w} ${h * 0.84} V ${h} H 0 Z" fill="hsl(${hue},30%,24%)"/>
    <rect x="${w * 0.18}" y="${h * 0.48}" width="${w * 0.06}" height="${h * 0.25}" fill="hsl(${hue},20%,18%)"/>
  </g>
</svg>`;
}

// ---------- Server ----------

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };
const server = createServer((req, res) => {
  const url = new URL(req.url, 'http://localhost');
  if (url.pathname.startsWith('/photo/')) {
    res.writeHead(200, { 'content-type': 'image/svg+xml' });
    res.end(picture(decodeURIComponent(url.pathname.slice('/photo/'.length))));
    return;
  }
  const rel = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname).replace(/^\/+/, '');
  const file = resolve(dist, rel);
  try {
    if (!file.startsWith(dist)) throw new Error('outside');
    const body = readFileSync(file);
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(body);
  } catch {
    res.writeHead(404);
    res.end();
  }
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const origin = `http://127.0.0.1:${server.address().port}`;

// ---------- The stand-in back end, run inside the page ----------

function standIn(fixture) {
  const handlers = new Map();
  const emit = (name, payload) => {
    for (const h of handlers.get(name) ?? []) h({ event: name, payload });
  };
  window.__tavrek = { handlers, emit };
  const fake = (window.__fake = { finishScan: null, calls: [] });
  const commands = {
    'plugin:dialog|open': () => fixture.folder,
    scan_folder: () =>
      new Promise((done) => {
        setTimeout(() => emit('scan-progress', { done: 412, total: 1280, phase: 2 }), 50);
        fake.finishScan = () => {
          emit('scan-skipped', 3);
          done(fixture.result.photos.length);
        };
      }),
    cancel_scan: () => null,
    regroup: () => fixture.result,
    list_trash: () => fixture.batches,
    offline_set: () => ({ count: 3, bytes: 48_200_000 }),
    trash_photos: ({ paths }) => ({ batch_id: '1718109000000', count: paths.length }),
    undo_trash: () => null,
    empty_trash: () => null,
    download_offline: () => new Promise(() => {}),
    detail_preview: ({ path }) => path,
  };
  window.webkit = {
    messageHandlers: {
      tavrek: {
        postMessage({ cmd, args }) {
          fake.calls.push(cmd);
          const run = commands[cmd];
          if (!run) return Promise.reject(`unknown command ${cmd}`);
          return Promise.resolve(run(JSON.parse(args))).then((v) => JSON.stringify(v ?? null));
        },
      },
    },
  };
  // Asset-protocol URLs cannot load in a plain browser: draw them from the server.
  const fix = (img) => {
    const src = img.getAttribute('src');
    if (src && src.startsWith('asset://localhost/')) img.setAttribute('src', '/photo/' + src.slice('asset://localhost/'.length));
  };
  new MutationObserver((records) => {
    for (const r of records) {
      if (r.type === 'attributes' && r.target instanceof HTMLImageElement) fix(r.target);
      for (const n of r.addedNodes ?? []) {
        if (n instanceof HTMLImageElement) fix(n);
        else if (n instanceof Element) n.querySelectorAll('img').forEach(fix);
      }
    }
  }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['src'] });
  for (const [k, v] of Object.entries(fixture.storage)) {
    if (v === null) localStorage.removeItem(k);
    else localStorage.setItem(k, v);
  }
}

// ---------- Scenes ----------

const profile = mkdtempSync(join(tmpdir(), 'tavrek-shots-'));
const browser = await puppeteer.launch({
  executablePath: CHROMIUM,
  headless: true,
  userDataDir: profile,
  args: [
    '--headless',
    '--no-sandbox',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--hide-scrollbars',
  ],
});

mkdirSync(outDir, { recursive: true });
const saved = [];

async function session({ lang, scheme, theme = 'auto', guideSeen = true, lastFolder = DIR }) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 760, deviceScaleFactor: 1 });
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
  const storage = {
    'tavrek-lang': lang,
    'tavrek-theme': theme,
    'tavrek-guide-seen': guideSeen ? '1' : null,
    'tavrek-last-folder': lastFolder,
  };
  await page.evaluateOnNewDocument(standIn, { folder: DIR, result, batches, storage });
  await page.goto(origin + '/', { waitUntil: 'networkidle0' });
  await page.evaluate(() => document.fonts.ready);
  return page;
}

async function shot(page, name) {
  await page.evaluate(() => document.fonts.ready);
  await new Promise((r) => setTimeout(r, 450));
  const path = join(outDir, `${name}.png`);
  await page.screenshot({ path });
  saved.push(path);
}

async function fontsInUse(page) {
  return page.evaluate(() =>
    [...document.fonts].filter((f) => f.status === 'loaded').map((f) => `${f.family} ${f.weight}`),
  );
}

// The whole road for one language and one theme.
async function fullRun(lang, scheme, theme) {
  const tag = `${lang}-${theme === 'auto' ? scheme : theme}`;
  const page = await session({ lang, scheme, theme, guideSeen: false });
  await shot(page, `${tag}-01-guide`);
  await page.click('.modal .btn-primary');
  await shot(page, `${tag}-02-home`);
  await page.click('.home .btn-primary');
  await page.waitForSelector('.scanning .counter');
  await shot(page, `${tag}-03-scanning`);
  await page.evaluate(() => window.__fake.finishScan());
  await page.waitForSelector('.results .group-card');
  await page.mouse.move(300, 420);
  await shot(page, `${tag}-04-duplicates`);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowRight');
  await shot(page, `${tag}-05-cursor`);
  const tabs = await page.$$('.tabs .tab');
  await tabs[1].click();
  await page.waitForSelector('.blur-grid');
  const cells = await page.$$('.blur-grid .cell');
  await cells[0].click();
  await cells[2].click();
  await shot(page, `${tag}-06-blurry`);
  await page.click('.blur-actions .btn-danger');
  await page.waitForSelector('.modal-wide');
  const review = await page.$$('.review-cell');
  await review[1].click();
  await shot(page, `${tag}-07-confirm`);
  await page.click('.modal-actions .btn-danger');
  await page.waitForSelector('.toast');
  await shot(page, `${tag}-08-toast`);
  await page.click('.trash-link');
  await page.waitForSelector('.batch-head');
  await shot(page, `${tag}-09-trash`);
  await page.click('.summary .btn-danger');
  await page.waitForSelector('.modal');
  await shot(page, `${tag}-10-empty-trash`);
  await page.keyboard.press('Escape');
  await page.click('.trash-link');
  await page.waitForSelector('.results .tabs');
  await page.click('.tabs .tab');
  await page.waitForSelector('.group-card .expand');
  await new Promise((r) => setTimeout(r, 300));
  await page.evaluate(() => document.querySelector('.group-card .expand').click());
  await page.waitForSelector('.lightbox');
  await shot(page, `${tag}-11-viewer`);
  await page.keyboard.press('Escape');
  await page.evaluate(() => window.__tavrek.emit('tavrek://drag-drop', { type: 'over' }));
  await shot(page, `${tag}-12-dropping`);
  const fonts = await fontsInUse(page);
  await page.close();
  return fonts;
}

// A shorter road for the other languages.
async function shortRun(lang, scheme) {
  const tag = `${lang}-${scheme}`;
  const page = await session({ lang, scheme, guideSeen: false });
  await shot(page, `${tag}-01-guide`);
  await page.click('.modal .btn-primary');
  await shot(page, `${tag}-02-home`);
  await page.click('.home .btn-primary');
  await page.waitForSelector('.scanning .counter');
  await page.evaluate(() => window.__fake.finishScan());
  await page.waitForSelector('.results .group-card');
  await shot(page, `${tag}-04-duplicates`);
  await page.click('.group-card .btn-danger');
  await page.waitForSelector('.modal-wide');
  await shot(page, `${tag}-07-confirm`);
  const fonts = await fontsInUse(page);
  await page.close();
  return fonts;
}

try {
  const report = {};
  report['en light'] = await fullRun('en', 'light', 'auto');
  report['en dark'] = await fullRun('en', 'dark', 'auto');
  report['ja light'] = await shortRun('ja', 'light');
  report['ja dark'] = await shortRun('ja', 'dark');
  report['zh light'] = await shortRun('zh', 'light');
  report['zh dark'] = await shortRun('zh', 'dark');
  report['fr light (theme dark, system light)'] = await fullRun('fr', 'light', 'dark');
  for (const [k, v] of Object.entries(report)) console.log(`${k}: fonts loaded: ${v.join(', ')}`);
  console.log(`${saved.length} screenshots in ${outDir}`);
} finally {
  await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
