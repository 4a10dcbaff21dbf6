// What the page can put on screen in one language, as characters: every text of
// the language's table, every text written in the page's code (the symbols of
// the buttons and marks, the language's own name in the select), and everything
// the page has Intl format in that language (byte sizes, counters, dates, and dates
// with times). Photo names and paths come from the user's disk and are not
// counted: no subset can know them.
//
// The web fonts are cut from this and checked against it (fonts.mjs,
// check-glyphs.mjs), and a page test holds it against what the page renders.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const src = join(root, 'src');

function textsOf(table) {
  return Object.values(table).map((v) => (typeof v === 'string' ? v : textsOf(v))).join('');
}

/** Every text of a language's table. */
export function tableText(lang) {
  return textsOf(JSON.parse(readFileSync(join(src, 'locales', `${lang}.json`), 'utf8')));
}

function pageSources(dir = src) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return ['test', 'testing', 'locales', 'fonts'].includes(name) ? [] : pageSources(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

const LITERALS = new Set([
  ts.SyntaxKind.StringLiteral,
  ts.SyntaxKind.NoSubstitutionTemplateLiteral,
  ts.SyntaxKind.TemplateHead,
  ts.SyntaxKind.TemplateMiddle,
  ts.SyntaxKind.TemplateTail,
  ts.SyntaxKind.JsxText,
]);

// A language entry of the select, { code: 'ja', label: '日本語' }: its code and label.
function languageEntry(node) {
  if (!ts.isObjectLiteralExpression(node)) return null;
  const value = (name) => {
    const p = node.properties.find((q) => ts.isPropertyAssignment(q) && q.name.getText() === name);
    return p && ts.isStringLiteral(p.initializer) ? p.initializer.text : null;
  };
  const code = value('code');
  const label = value('label');
  return code !== null && label !== null && node.properties.length === 2 ? { code, label } : null;
}

/**
 * The strings and JSX texts of the page's own code (comments are not read),
 * with the language names apart: each is written in its own language and
 * shows in the page's fonts only while that language is the current one (the
 * select's closed box shows the current language; its open list is drawn by
 * the toolkit in the system's fonts).
 */
export function codeText() {
  const parts = [];
  const names = {};
  for (const file of pageSources()) {
    const source = ts.createSourceFile(file, readFileSync(file, 'utf8'), ts.ScriptTarget.Latest, true, file.endsWith('x') ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
    const visit = (node) => {
      const entry = languageEntry(node);
      if (entry) {
        names[entry.code] = entry.label;
        return;
      }
      if (LITERALS.has(node.kind)) parts.push(node.text);
      node.forEachChild(visit);
    };
    visit(source);
  }
  return { text: parts.join(''), names };
}

const UNITS = ['byte', 'kilobyte', 'megabyte', 'gigabyte'];

/**
 * What Intl prints in `lang` for the page: sizes in each unit with and without a
 * fraction, grouped and negative numbers, and dates across the year, the day and
 * far ends of the range a date can hold, with and without the time.
 */
export function formattedText(lang) {
  const parts = [];
  const values = [0, 1, 1.5, 12.3, 999, 1000, 1234.5, 1234567.5, -1234567.5];
  for (const unit of UNITS) {
    for (const digits of [0, 1]) {
      const f = new Intl.NumberFormat(lang, { style: 'unit', unit, unitDisplay: 'short', maximumFractionDigits: digits });
      parts.push(...values.map((v) => f.format(v)));
    }
  }
  const plain = new Intl.NumberFormat(lang);
  parts.push(...values.map((v) => plain.format(v)));
  const medium = new Intl.DateTimeFormat(lang, { dateStyle: 'medium' });
  const withTime = new Intl.DateTimeFormat(lang, { dateStyle: 'medium', timeStyle: 'short' });
  const dates = [new Date(0), new Date(-8.64e15), new Date(8.64e15), new Date(-62198755200000)];
  for (let month = 0; month < 12; month++) {
    for (const hour of [0, 3, 11, 12, 15, 23]) dates.push(new Date(2024, month, month + 10, hour, 4));
  }
  for (const d of dates) parts.push(medium.format(d), withTime.format(d));
  return parts.join('');
}

/** The distinct characters of a text, without controls, in code point order. */
export function characters(text) {
  return [...new Set([...text])].filter((c) => c.codePointAt(0) >= 0x20 && c.codePointAt(0) !== 0x7f).sort((a, b) => a.codePointAt(0) - b.codePointAt(0));
}

/** Every character the page can show in `lang`. */
export function showableCharacters(lang) {
  const code = codeText();
  if (!(lang in code.names)) throw new Error(`no language named ${lang} in the page's code`);
  return characters(tableText(lang) + code.text + code.names[lang] + formattedText(lang));
}
