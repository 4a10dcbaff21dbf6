// Key listings of the text tables, for tests that check the texts the page asks for.
import { TABLES, type TextTable } from '../locales';

/** Every key of a table as its dotted path, in table order. */
export function tableKeys(table: TextTable, prefix = ''): string[] {
  return Object.entries(table).flatMap(([k, v]) =>
    typeof v === 'string' ? [prefix + k] : tableKeys(v, prefix + k + '.'),
  );
}

/** Every key of a language's table ("en" unless told). */
export function textKeys(lang = 'en'): string[] {
  return tableKeys(TABLES[lang]);
}

const PLURAL = /_(one|other|many)$/;

/** A key as the page asks for it: without its plural ending. */
export function baseKey(key: string): string {
  return key.replace(PLURAL, '');
}

/** True when the page can ask for `key` (a plain key or a plural key without its ending). */
export function hasText(key: string, lang = 'en'): boolean {
  return textKeys(lang).some((k) => k === key || (PLURAL.test(k) && baseKey(k) === key));
}

/** The text of a key, as stored. */
export function textOf(key: string, lang = 'en'): string | undefined {
  let node: string | TextTable | undefined = TABLES[lang];
  for (const part of key.split('.')) node = typeof node === 'object' ? node[part] : undefined;
  return typeof node === 'string' ? node : undefined;
}
