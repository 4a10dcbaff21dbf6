// Every text key that the page's source asks for must exist in the English
// table (English is the fallback, and every other table has its keys).
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';
import { hasText } from './test/textKeys';

const SRC = __dirname;

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return name === 'test' ? [] : sourceFiles(path);
    return /\.(tsx|ts)$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

// t('key'), t("key"), t(`key`) without interpolation, and i18nKey="key".
const CALL = /\bt\(\s*(['"`])([\w.]+)\1/g;
const I18N_KEY = /i18nKey=\{?\s*(['"`])([\w.]+)\1/g;

function keysIn(text: string): string[] {
  return [...text.matchAll(CALL), ...text.matchAll(I18N_KEY)].map((m) => m[2]);
}

describe('text keys used by the page', () => {
  it('finds keys in calls of every quoting style', () => {
    expect(keysIn("t('a.b'); t(\"c\", { count }); t(`d.e`); <Trans i18nKey=\"f.g\" /> t(`x.${y}`)")).toEqual([
      'a.b', 'c', 'd.e', 'f.g',
    ]);
  });

  it('exist in the English table', () => {
    const missing: string[] = [];
    for (const file of sourceFiles(SRC)) {
      for (const key of keysIn(readFileSync(file, 'utf8'))) {
        if (!hasText(key)) missing.push(`${relative(SRC, file)}: ${key}`);
      }
    }
    expect(missing).toEqual([]);
  });

  it('include the keys the page builds from parts', () => {
    for (const step of ['scan', 'review', 'trash']) {
      expect(hasText(`guide.${step}.title`)).toBe(true);
      expect(hasText(`guide.${step}.body`)).toBe(true);
    }
    for (const theme of ['auto', 'light', 'dark']) expect(hasText(`theme.${theme}`)).toBe(true);
  });
});
