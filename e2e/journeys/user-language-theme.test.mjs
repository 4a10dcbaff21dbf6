// Journey 9: the language switched to Japanese and Chinese, with their fonts,
// and the theme cycled through light, dark and auto; both remembered.
import assert from 'node:assert/strict';
import { makeHome, startTavrek } from '../lib/user.mjs';

// What the page shows and uses for a language: texts, the document's lang, the
// body's font stack, and whether the CJK face of that stack was loaded and used.
async function look(t, family, sample) {
  return t.browser.executeAsync(
    (family, sample, done) => {
      document.fonts.ready.then(() => {
        const faces = [...document.fonts].filter((f) => f.family.replace(/"/g, '') === family);
        done({
          lang: document.documentElement.lang,
          stored: localStorage.getItem('tavrek-lang'),
          tagline: document.querySelector('.tagline')?.textContent,
          button: document.querySelector('.home .btn-primary')?.textContent,
          select: document.querySelector('.lang-select').value,
          fontFamily: getComputedStyle(document.body).fontFamily,
          loaded: faces.filter((f) => f.status === 'loaded').length,
          ready: document.fonts.check(`16px "${family}"`, sample),
        });
      });
    },
    family,
    sample,
  );
}

async function choose(t, code) {
  const select = await t.browser.$('.lang-select');
  await select.selectByAttribute('value', code);
  await t.until((c) => document.documentElement.lang === c, [code]);
}

const palette = () => {
  const cs = getComputedStyle(document.body);
  return {
    theme: document.documentElement.getAttribute('data-theme'),
    stored: localStorage.getItem('tavrek-theme'),
    background: cs.backgroundColor,
    color: cs.color,
    title: document.querySelectorAll('.topbar .theme-btn')[1].title,
    systemDark: matchMedia('(prefers-color-scheme: dark)').matches,
  };
};

const LIGHT = { background: 'rgb(246, 246, 245)', color: 'rgb(27, 27, 26)' };
const DARK = { background: 'rgb(18, 18, 18)', color: 'rgb(236, 236, 234)' };

describe('user: language and theme', function () {
  const home = makeHome();
  let t;
  before(async () => {
    t = await startTavrek({ journey: 'language-theme', home });
    await t.closeGuide();
  });
  after(async () => {
    await t?.stop();
    home.remove();
  });

  it('switches to Japanese: texts, lang, stored choice and the Noto Sans JP face', async () => {
    await choose(t, 'ja');
    const ja = await look(t, 'Noto Sans JP', '重複写真');
    assert.equal(ja.lang, 'ja');
    assert.equal(ja.stored, 'ja');
    assert.equal(ja.select, 'ja');
    assert.equal(ja.tagline, '重複写真とピンボケ写真を、ローカルで検出。それだけ。');
    assert.equal(ja.button, '分析するフォルダを選ぶ');
    assert.match(ja.fontFamily, /^"?Schibsted Grotesk"?, "?Noto Sans JP"?/);
    assert.ok(ja.loaded > 0, 'a Noto Sans JP face was loaded for the Japanese texts');
    assert.ok(ja.ready);
    await t.shot('home-ja');
  });

  it('switches to Chinese: texts and the Noto Sans SC face', async () => {
    await choose(t, 'zh');
    const zh = await look(t, 'Noto Sans SC', '重复照片');
    assert.equal(zh.lang, 'zh');
    assert.equal(zh.stored, 'zh');
    assert.equal(zh.tagline, '重复照片与模糊照片，本地检测。仅此而已。');
    assert.equal(zh.button, '选择要分析的文件夹');
    assert.match(zh.fontFamily, /^"?Schibsted Grotesk"?, "?Noto Sans SC"?/);
    assert.ok(zh.loaded > 0, 'a Noto Sans SC face was loaded for the Chinese texts');
    await t.click('.topbar .theme-btn[title="使用说明"]');
    await t.until(() => !!document.querySelector('.modal.guide'));
    assert.equal(await t.text('.modal.guide h2'), 'Tavrek 如何工作');
    await t.shot('guide-zh');
    await t.keys(['Escape']);
    await t.until(() => !document.querySelector('.modal.guide'));
  });

  it('cycles the theme light, dark, auto, with the palettes and the stored choice', async () => {
    const auto = await t.run(palette);
    assert.equal(auto.theme, null);
    assert.equal(auto.stored, 'auto');
    assert.deepEqual({ background: auto.background, color: auto.color }, auto.systemDark ? DARK : LIGHT);

    const themeButton = '.topbar .theme-btn:last-of-type';
    await t.click(themeButton);
    await t.until(() => document.documentElement.getAttribute('data-theme') === 'light');
    // The background fades in 0.2 s; read it once it has settled.
    await new Promise((r) => setTimeout(r, 400));
    const light = await t.run(palette);
    assert.deepEqual(light, { ...light, theme: 'light', stored: 'light', ...LIGHT, title: '主题：浅色' });
    await t.shot('theme-light');

    await t.click(themeButton);
    await t.until(() => document.documentElement.getAttribute('data-theme') === 'dark');
    await new Promise((r) => setTimeout(r, 400));
    const dark = await t.run(palette);
    assert.deepEqual(dark, { ...dark, theme: 'dark', stored: 'dark', ...DARK });
    await t.shot('theme-dark');

    await t.click(themeButton);
    await t.until(() => !document.documentElement.hasAttribute('data-theme'));
    await new Promise((r) => setTimeout(r, 400));
    const back = await t.run(palette);
    assert.equal(back.stored, 'auto');
    assert.deepEqual({ background: back.background, color: back.color }, back.systemDark ? DARK : LIGHT);
  });

  it('keeps the chosen language and theme at the next start', async () => {
    await t.click('.topbar .theme-btn:last-of-type');
    await t.until(() => document.documentElement.getAttribute('data-theme') === 'light');
    await t.click('.topbar .theme-btn:last-of-type');
    await t.until(() => document.documentElement.getAttribute('data-theme') === 'dark');
    await t.stop();
    t = await startTavrek({ journey: 'language-theme', home });
    await t.until(() => !!document.querySelector('.home'));
    const zh = await look(t, 'Noto Sans SC', '重复照片');
    assert.equal(zh.lang, 'zh');
    assert.equal(zh.tagline, '重复照片与模糊照片，本地检测。仅此而已。');
    assert.equal(await t.run(() => document.documentElement.getAttribute('data-theme')), 'dark');
    await t.shot('restart-zh-dark');
  });
});
