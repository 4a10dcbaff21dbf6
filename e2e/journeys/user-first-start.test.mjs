// Journey 1: the first start shows the guide in the browser's language; once
// closed it stays closed at the next start with the same HOME.
import assert from 'node:assert/strict';
import { makeHome, startTavrek } from '../lib/user.mjs';

const storage = () => ({
  lang: localStorage.getItem('tavrek-lang'),
  theme: localStorage.getItem('tavrek-theme'),
  guide: localStorage.getItem('tavrek-guide-seen'),
});

describe('user: first start', function () {
  const home = makeHome();
  let t;
  after(async () => {
    await t?.stop();
    home.remove();
  });

  it('shows the guide in French for a French browser, storing only the theme', async () => {
    t = await startTavrek({ journey: 'first-start', home, lang: 'fr_FR' });
    assert.equal(await t.run(() => navigator.language), 'fr-FR');
    await t.until(() => !!document.querySelector('.modal.guide'));
    assert.equal(await t.text('.modal.guide h2'), 'Comment fonctionne Tavrek');
    assert.deepEqual(
      await t.texts('.guide-steps li b'),
      ['Choisissez un dossier', 'Décidez de ce qui reste', 'Rien ne disparaît'],
    );
    assert.equal(await t.run(() => document.documentElement.lang), 'fr');
    assert.equal(await t.run(() => document.activeElement.textContent), 'Compris');
    assert.deepEqual(await t.run(storage), { lang: null, theme: 'auto', guide: null });
    await t.shot('guide-fr');
  });

  it('closes the guide and shows the home view in French', async () => {
    await t.closeGuide();
    assert.equal(await t.run(() => localStorage.getItem('tavrek-guide-seen')), '1');
    assert.equal(await t.text('.home .btn-primary'), 'Choisir un dossier à analyser');
    assert.equal(await t.text('.home .tagline'), "Doublons et photos floues, repérés en local. Rien d'autre.");
    // The home view has the large wordmark and no brand in the top bar.
    assert.equal(await t.run(() => document.querySelectorAll('.topbar .brand').length), 0);
    assert.equal(await t.text('.home .wordmark'), 'tavrek');
    await t.shot('home-fr');
    await t.stop();
    t = null;
  });

  it('does not show the guide at the next start with the same HOME; the ? button opens it', async () => {
    t = await startTavrek({ journey: 'first-start', home, lang: 'fr_FR' });
    await t.until(() => !!document.querySelector('.home'));
    // Give the page time to show a guide it should not show.
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await t.run(() => !!document.querySelector('.modal.guide')), false);
    await t.shot('second-start');
    await t.click('.topbar .theme-btn[title="Comment ça marche"]');
    await t.until(() => !!document.querySelector('.modal.guide'));
    await t.keys(['Escape']);
    await t.until(() => !document.querySelector('.modal.guide'));
    await t.stop();
    t = null;
  });

  it('falls back to English for a browser language of none of the six (pt-BR)', async () => {
    t = await startTavrek({ journey: 'first-start', lang: 'pt_BR' });
    assert.equal(await t.run(() => navigator.language), 'pt-BR');
    await t.until(() => !!document.querySelector('.modal.guide'));
    assert.equal(await t.text('.modal.guide h2'), 'How Tavrek works');
    assert.equal(await t.run(() => document.documentElement.lang), 'en');
    assert.equal(await t.run(() => document.querySelector('.lang-select').value), 'en');
    await t.shot('guide-en-for-pt');
  });
});
