// Journey 11: the results view and the viewer in Japanese and Chinese, dark
// theme: every character they show, and everything the web view's Intl prints
// for dates, numbers and sizes in those languages, is drawn by the page's own
// fonts; monospace lines take the CJK family.
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { readdirSync } from 'node:fs';
import { fixture, photoCopy } from '../lib/fixture.mjs';
import { startTavrek } from '../lib/user.mjs';
import { characters } from '../../ui/scripts/pageText.mjs';
import { codePointsOf, uncovered } from '../../ui/scripts/glyphs.mjs';

const assets = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'ui', 'dist', 'assets');
const font = (name) => codePointsOf(path.join(assets, readdirSync(assets).find((f) => f.startsWith(`${name}-`) && f.endsWith('.woff2'))));

// Everything the page shows now: texts, tooltips and labels; of the select only its chosen option.
const shown = () => {
  const page = document.body.cloneNode(true);
  for (const s of page.querySelectorAll('select')) s.replaceWith(document.querySelector('.lang-select').selectedOptions[0].textContent);
  const parts = [page.textContent];
  for (const el of page.querySelectorAll('[title], [aria-label], [alt]')) parts.push(el.title, el.getAttribute('aria-label') ?? '', el.getAttribute('alt') ?? '');
  return parts.join('\n');
};

// What this web view's Intl prints in `lang` for the page's sizes, numbers and dates.
const intl = (lang) => {
  const out = [];
  for (const unit of ['byte', 'kilobyte', 'megabyte', 'gigabyte']) {
    for (const digits of [0, 1]) {
      const f = new Intl.NumberFormat(lang, { style: 'unit', unit, unitDisplay: 'short', maximumFractionDigits: digits });
      for (const v of [0, 1.5, 999, 1234.5, 1234567.5]) out.push(f.format(v));
    }
  }
  out.push(new Intl.NumberFormat(lang).format(1234567));
  const medium = new Intl.DateTimeFormat(lang, { dateStyle: 'medium' });
  const withTime = new Intl.DateTimeFormat(lang, { dateStyle: 'medium', timeStyle: 'short' });
  for (let m = 0; m < 12; m++) for (const h of [0, 9, 12, 21]) out.push(medium.format(new Date(2024, m, 5 + m, h, 7)), withTime.format(new Date(2024, m, 5 + m, h, 7)));
  out.push(medium.format(new Date(0)), withTime.format(new Date(0)));
  return out.join('\n');
};

describe('user: Japanese and Chinese glyphs', function () {
  const fx = fixture();
  const copy = photoCopy(fx);
  let t;
  let latin;
  before(async () => {
    latin = await Promise.all([font('schibsted-grotesk'), font('spline-sans-mono')]);
    t = await startTavrek({ journey: 'cjk-glyphs', env: copy.env });
    await t.closeGuide();
    await t.click('.topbar .theme-btn:last-of-type');
    await t.click('.topbar .theme-btn:last-of-type');
    await t.until(() => document.documentElement.getAttribute('data-theme') === 'dark');
    await t.scan(copy.photos);
  });
  after(async () => {
    await t?.stop();
    copy.remove();
  });

  for (const [lang, family, file, date] of [
    ['ja', 'Noto Sans JP', 'noto-sans-jp', /2021\/06\/05/],
    ['zh', 'Noto Sans SC', 'noto-sans-sc', /2021年6月5日/],
  ]) {
    it(`${lang}: the results view and the viewer show nothing their fonts lack`, async () => {
      const cjk = await Promise.all([font(`${file}-400`), font(`${file}-700`)]);
      const select = await t.browser.$('.lang-select');
      await select.selectByAttribute('value', lang);
      await t.until((c) => document.documentElement.lang === c, [lang]);
      await t.run(() => window.scrollTo(0, 0));
      const seen = [await t.run(shown)];
      const results = await t.browser.executeAsync((family, done) => {
        const monoDate = document.querySelector('.photo-card .meta.mono:nth-of-type(2)');
        document.fonts.ready.then(() => done({
          loaded: [...document.fonts].filter((f) => f.family.replace(/"/g, '') === family && f.status === 'loaded').length,
          mono: getComputedStyle(monoDate).fontFamily,
        }));
      }, family);
      assert.ok(results.loaded > 0, `${family} was loaded`);
      assert.match(results.mono, new RegExp(`^"?Spline Sans Mono"?, "?${family}"?`), 'monospace lines fall back to the CJK family');
      await t.shot(`results-${lang}-dark`);

      // The viewer on the RAW photo: its kind, size, date, sharpness and zoom hint.
      const raw = copy.abs(fx.raw);
      await t.run((p) => [...document.querySelectorAll('.photo-card')].find((c) => c.querySelector('.name').title === p).scrollIntoView({ block: 'center' }), raw);
      const card = await t.browser.$(`.photo-card:has(.name[title="${raw}"])`);
      await card.moveTo();
      await card.$('.expand').click();
      await t.until(() => {
        const img = document.querySelector('.lightbox-stage img');
        return img && img.complete && img.naturalWidth > 0;
      });
      const meta = await t.text('.lightbox-meta');
      assert.match(meta, date);
      seen.push(await t.run(shown));
      await t.shot(`viewer-${lang}-dark`);
      await t.keys(['Escape']);
      await t.until(() => !document.querySelector('.lightbox'));

      seen.push(await t.run(intl, lang));
      const missing = uncovered(characters(seen.join('')), { cjk, latin });
      assert.deepEqual(missing, [], `characters in none of the ${lang} fonts`);
    });
  }
});
