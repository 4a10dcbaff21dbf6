import { afterEach, describe, expect, it, vi } from 'vitest';

// Each case loads the text module afresh, as a new page start would.
async function start(stored: string | null, browser: string) {
  vi.resetModules();
  window.localStorage.clear();
  if (stored !== null) window.localStorage.setItem('tavrek-lang', stored);
  vi.spyOn(window.navigator, 'language', 'get').mockReturnValue(browser);
  document.documentElement.setAttribute('lang', 'en');
  return (await import('./i18n')).default;
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe('language at start', () => {
  it.each([
    { stored: null, browser: 'fr-CA', lang: 'fr' },
    { stored: null, browser: 'en-GB', lang: 'en' },
    { stored: null, browser: 'ZH-TW', lang: 'zh' },
    { stored: null, browser: 'pt-BR', lang: 'en' },
    { stored: null, browser: '', lang: 'en' },
    { stored: 'de', browser: 'fr-CA', lang: 'de' },
    { stored: 'ja', browser: 'en-US', lang: 'ja' },
  ])('stored $stored, browser "$browser" gives $lang', async ({ stored, browser, lang }) => {
    const i18n = await start(stored, browser);
    expect(i18n.language).toBe(lang);
    expect(document.documentElement.getAttribute('lang')).toBe(lang);
    expect(window.localStorage.getItem('tavrek-lang')).toBe(stored);
  });

  it('uses an unknown stored language as is, with the English texts', async () => {
    const i18n = await start('xx', 'fr-FR');
    expect(i18n.language).toBe('xx');
    expect(document.documentElement.getAttribute('lang')).toBe('xx');
    expect(i18n.t('trash.restore')).toBe('Put back');
    expect(i18n.t('group.trash', { count: 1 })).toBe('Move 1 photo to trash');
  });
});

describe('changing the language', () => {
  it('sets lang on the document element and stores the code at once', async () => {
    const i18n = await start(null, 'en-US');
    await i18n.changeLanguage('de');
    expect(document.documentElement.getAttribute('lang')).toBe('de');
    expect(window.localStorage.getItem('tavrek-lang')).toBe('de');
  });
});
