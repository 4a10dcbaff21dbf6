// Checks the built page's fonts: every character that the page can show in
// Japanese or Chinese is drawn by the page's own fonts for that language, so a
// desktop without CJK system fonts shows no empty boxes.
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { codePointsOf, uncovered } from './glyphs.mjs';
import { showableCharacters } from './pageText.mjs';

const assets = join(dirname(fileURLToPath(import.meta.url)), '..', 'dist', 'assets');
const files = readdirSync(assets);
const font = (name) => {
  const found = files.filter((f) => new RegExp(`^${name}-[\\w-]+\\.woff2$`).test(f));
  if (found.length !== 1) throw new Error(`expected one ${name} font in dist/assets, found ${found.length}`);
  return codePointsOf(join(assets, found[0]));
};

const latin = await Promise.all([font('schibsted-grotesk'), font('spline-sans-mono')]);
const LANGUAGES = { ja: 'noto-sans-jp', zh: 'noto-sans-sc' };
const problems = [];
for (const [lang, family] of Object.entries(LANGUAGES)) {
  const cjk = await Promise.all([font(`${family}-400`), font(`${family}-700`)]);
  const chars = showableCharacters(lang);
  const missing = uncovered(chars, { cjk, latin });
  if (missing.length) {
    problems.push(`${lang}: ${missing.length} characters in none of its fonts: ${missing.map((c) => `${c} U+${c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}`).join(', ')}`);
  } else {
    console.log(`glyph check: ${lang}: all ${chars.length} characters it can show are in its fonts`);
  }
}
if (problems.length) {
  console.error('glyph check failed:\n  ' + problems.join('\n  '));
  process.exit(1);
}
