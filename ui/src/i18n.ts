// The page's one text instance. Importing this module starts it: the first
// language is chosen, i18next is initialised with the tables given inline, and
// the document's `lang` follows every later change of language.
import i18next from 'i18next';
import { initReactI18next } from 'react-i18next';
import { TABLES } from './locales';

export const LANGUAGES = [
  { code: 'en', label: 'English' },
  { code: 'fr', label: 'Français' },
  { code: 'es', label: 'Español' },
  { code: 'de', label: 'Deutsch' },
  { code: 'ja', label: '日本語' },
  { code: 'zh', label: '简体中文' },
] as const;

export type LanguageCode = (typeof LANGUAGES)[number]['code'];

export const LANG_KEY = 'tavrek-lang';

/** The stored language as stored; else the first code the browser language begins with; else "en". */
export function firstLanguage(stored: string | null, browserLanguage: string): string {
  if (stored !== null) return stored;
  const browser = browserLanguage.toLowerCase();
  return LANGUAGES.find((l) => browser.startsWith(l.code))?.code ?? 'en';
}

function readStored(): string | null {
  try {
    return window.localStorage.getItem(LANG_KEY);
  } catch {
    return null;
  }
}

function store(code: string): void {
  try {
    window.localStorage.setItem(LANG_KEY, code);
  } catch {
    // A storage that refuses writes only costs the remembered choice.
  }
}

const i18n = i18next.createInstance();

i18n.use(initReactI18next).init({
  resources: Object.fromEntries(Object.entries(TABLES).map(([code, table]) => [code, { translation: table }])),
  lng: firstLanguage(readStored(), navigator.language ?? ''),
  fallbackLng: 'en',
  interpolation: { escapeValue: false },
  initAsync: false,
});

// Registered after the initialisation so that its own language-changed event
// does not store the first language.
i18n.on('languageChanged', (code: string) => {
  document.documentElement.setAttribute('lang', code);
  store(code);
});

document.documentElement.setAttribute('lang', i18n.language);

export default i18n;
