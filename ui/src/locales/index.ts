// The six text tables, one per language code of LANGUAGES.
import en from './en.json';

export type TextTable = { [key: string]: string | TextTable };

export const TABLES: Record<string, TextTable> = { en };
