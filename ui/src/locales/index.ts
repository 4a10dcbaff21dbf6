// The six text tables, one per language code of LANGUAGES, in that order.
import en from './en.json';
import fr from './fr.json';
import es from './es.json';
import de from './de.json';
import ja from './ja.json';
import zh from './zh.json';

export type TextTable = { [key: string]: string | TextTable };

export const TABLES: Record<string, TextTable> = { en, fr, es, de, ja, zh };
