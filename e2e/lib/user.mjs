// What the user journeys do in the window, on top of startApp (app.mjs).
//
//   const t = await startTavrek({ journey: 'first-start' });   // fresh HOME; English unless lang is given
//   await t.closeGuide();
//   await t.drop('/some/folder');      // a drop as the shell forwards it
//   await t.shot('results');           // e2e/out/<run>/first-start/01-results.png
//   await t.stop();
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { appIdentifier, startApp } from './app.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const outDir = path.resolve(here, '..', 'out');

// One folder of screenshots per run of the journeys (one mocha process).
export const runId = process.env.TAVREK_E2E_RUN ?? new Date().toISOString().replace(/[:.]/g, '-');
export const runDir = path.join(outDir, runId);

// The web view takes its language from the process's locale; this machine may
// have only C. Locales the journeys need are compiled into a folder of our own.
const localeDir = path.join(outDir, 'locale');
function localeEnv(lang) {
  if (!lang) return { LANG: 'C.UTF-8', LC_ALL: '' };
  const name = `${lang}.UTF-8`;
  if (!existsSync(path.join(localeDir, name))) {
    mkdirSync(localeDir, { recursive: true });
    execFileSync('localedef', ['-i', lang, '-f', 'UTF-8', path.join(localeDir, name)], { stdio: 'ignore' });
  }
  return { LANG: name, LC_ALL: '', LOCPATH: localeDir };
}

// The web process may still be writing into HOME for a moment after the program
// has gone; a tree that cannot be removed is left in the temporary folder.
function removeTree(dir) {
  try {
    rmSync(dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 200 });
  } catch (err) {
    console.warn(`      (left ${dir}: ${err.code})`);
  }
}

/** A HOME of its own (page storage, previews, trash) that outlives one start of the program. */
export function makeHome() {
  const home = mkdtempSync(path.join(os.tmpdir(), 'tavrek-home-'));
  const dataHome = path.join(home, 'data');
  mkdirSync(dataHome, { recursive: true });
  const appData = path.join(dataHome, appIdentifier);
  return {
    home,
    dataHome,
    appData,
    trashDir: path.join(appData, 'trash'),
    previewsDir: path.join(appData, 'previews'),
    env: {
      HOME: home,
      XDG_DATA_HOME: dataHome,
      XDG_CACHE_HOME: path.join(home, 'cache'),
      XDG_CONFIG_HOME: path.join(home, 'config'),
      // Nothing of the GL driver's cache in HOME: it is written after the program has gone.
      MESA_SHADER_CACHE_DISABLE: 'true',
    },
    remove: () => removeTree(home),
  };
}

// Screenshots are numbered per journey, across the program's starts.
const shotCounts = new Map();

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * Starts the program for one journey. options.home: a makeHome() to reuse (it is
 * then not removed by stop()); options.lang: a locale such as fr_FR for the web
 * view's language; options.env: more environment (the fixture's copy.env).
 */
export async function startTavrek({ journey, home, lang, env = {} } = {}) {
  const ownHome = !home;
  const h = home ?? makeHome();
  const app = await startApp({ binary: process.env.TAVREK_E2E_BINARY, env: { ...localeEnv(lang), ...h.env, ...env } });
  const b = app.browser;
  const shotDir = path.join(runDir, journey ?? 'misc');
  mkdirSync(shotDir, { recursive: true });

  const t = {
    app,
    browser: b,
    home: h,

    /** Runs `fn` in the page until it returns a truthy value; returns that value. */
    async until(fn, args = [], { timeout = 20000, message } = {}) {
      let value;
      await b.waitUntil(
        async () => {
          value = await b.execute(fn, ...args);
          return value;
        },
        { timeout, interval: 50, timeoutMsg: message ?? `timed out waiting for ${fn.toString().slice(0, 120)}` },
      );
      return value;
    },

    /** Runs `fn` in the page once. */
    run: (fn, ...args) => b.execute(fn, ...args),

    /** The text of the first element matching `selector`, or null. */
    text: (selector) => b.execute((s) => document.querySelector(s)?.textContent ?? null, selector),

    /** The texts of every element matching `selector`. */
    texts: (selector) => b.execute((s) => [...document.querySelectorAll(s)].map((e) => e.textContent), selector),

    /** Waits for `selector` to be present and clicks it as the user would. */
    async click(selector) {
      const el = await b.$(selector);
      await el.waitForClickable({ timeout: 10000 });
      await el.click();
    },

    /** Clicks the first element matching `selector` whose text contains `text`. */
    async clickText(selector, text) {
      // Found by the text the page holds, as `until` found it: WebDriver's own
      // element text is the rendered one, empty while a busy machine has not
      // laid the element out yet.
      const index = await t.until(
        (s, x) => [...document.querySelectorAll(s)].findIndex((e) => e.textContent.includes(x)) + 1,
        [selector, text],
        { message: `no ${selector} with text ${text}` },
      );
      const els = await b.$$(selector);
      await els[index - 1].click();
    },

    keys: (keys) => b.keys(keys),

    /**
     * Turns the mouse wheel over the first element matching `selector` by
     * `notches` (down when positive) through the X server, so that the event
     * takes GTK's road into the web view; WebDriver's wheel action does not,
     * and never scrolls the page by itself.
     */
    async realWheel(selector, notches) {
      const at = await b.execute((s) => {
        const r = document.querySelector(s).getBoundingClientRect();
        return { x: screenX + r.x + r.width / 3, y: screenY + (outerHeight - innerHeight) + r.y + r.height / 2 };
      }, selector);
      execFileSync('xdotool', ['mousemove', '--sync', String(Math.round(at.x)), String(Math.round(at.y))]);
      await pause(100);
      execFileSync('xdotool', ['click', '--repeat', String(Math.abs(notches)), '--delay', '80', notches > 0 ? '5' : '4']);
      await pause(400);
    },

    /** The guide shows at the first start; closes it with its button. */
    async closeGuide() {
      await t.until(() => !!document.querySelector('.modal.guide'));
      await t.click('.modal.guide .btn-primary');
      await t.until(() => !document.querySelector('.modal.guide'));
    },

    /**
     * Drops `paths` on the window: the page receives the same "over" and "drop"
     * notices the shell forwards from GTK's drag-data-received.
     */
    async drop(paths) {
      await b.execute((list) => {
        window.__tavrek.emit('tavrek://drag-drop', { type: 'over' });
        window.__tavrek.emit('tavrek://drag-drop', { type: 'drop', paths: list });
      }, [].concat(paths));
    },

    /** Waits for the results view and its duplicates tab. */
    async waitResults(timeout = 60000) {
      await t.until(() => !!document.querySelector('main.results .tabs'), [], { timeout, message: 'no results view' });
    },

    /**
     * Saves a screenshot of the window as NN-name.png. It waits `settle` ms for
     * transitions to end, and for the images in view to load.
     */
    async shot(name, { settle = 450 } = {}) {
      if (settle > 0) {
        await t.imagesInView();
        await pause(settle);
      }
      const n = (shotCounts.get(shotDir) ?? 0) + 1;
      shotCounts.set(shotDir, n);
      const file = path.join(shotDir, `${String(n).padStart(2, '0')}-${name}.png`);
      await b.saveScreenshot(file);
      return file;
    },

    /** Waits until every image inside the window's view has loaded (or failed). */
    async imagesInView(timeout = 10000) {
      await b
        .waitUntil(
          () =>
            b.execute(() => {
              // Image errors do not bubble; a capturing listener sees them all.
              if (!window.__e2eImageErrors) {
                window.__e2eImageErrors = true;
                document.addEventListener('error', (e) => { if (e.target instanceof HTMLImageElement) e.target.__failed = true; }, true);
              }
              return [...document.images].every((img) => {
                const r = img.getBoundingClientRect();
                const inView = r.bottom > 0 && r.top < innerHeight && r.right > 0 && r.left < innerWidth && r.width > 0;
                return !inView || img.__failed || (img.complete && img.naturalWidth > 0);
              });
            }),
          { timeout, interval: 50 },
        )
        .catch(() => {});
    },

    /** The duplicate groups as the page shows them. */
    groups: () =>
      b.execute(() =>
        [...document.querySelectorAll('.group-card')].map((card) => {
          const cards = [...card.querySelectorAll('.photo-card')];
          return {
            label: card.querySelector('.group-label').textContent,
            paths: cards.map((c) => c.querySelector('.name').title),
            kept: cards.findIndex((c) => c.classList.contains('keep')),
            cursor: cards.findIndex((c) => c.classList.contains('cursor')),
            move: card.querySelector('.group-foot .btn-danger').textContent,
          };
        }),
      ),

    /** Drops `folder` and waits for the results view. */
    async scan(folder, timeout = 60000) {
      // The results view of an earlier scan is marked, so that only a new one counts.
      await b.execute(() => {
        const old = document.querySelector('main.results');
        if (old) old.__e2eOld = true;
      });
      await t.drop(folder);
      await t.until(
        () => {
          const m = document.querySelector('main.results');
          return !!m && !m.__e2eOld && !!m.querySelector('.tabs');
        },
        [],
        { timeout, message: 'no results view after the drop' },
      );
      // The page regroups once more 200 ms after the results open, which resets
      // the kept photos; let that pass before the journey changes them.
      await pause(700);
    },

    /** Sends a command the page's way, for reading the back end's state beside what the page shows. */
    invoke: (cmd, args) => app.invoke(cmd, args),

    /** A byte count as the page formats it in `language` (decimal units, short labels). */
    formatBytes: (bytes, language = 'en') =>
      b.execute(
        (n, lang) => {
          const units = ['byte', 'kilobyte', 'megabyte', 'gigabyte'];
          let value = n;
          let u = 0;
          while (value >= 1000 && u < units.length - 1) {
            value /= 1000;
            u += 1;
          }
          const digits = value >= 100 || u === 0 ? 0 : 1;
          return new Intl.NumberFormat(lang, { style: 'unit', unit: units[u], unitDisplay: 'short', maximumFractionDigits: digits }).format(value);
        },
        bytes,
        language,
      ),

    async stop() {
      await app.stop();
      if (ownHome) h.remove();
    },
  };
  return t;
}
