// Checks the build output: the page's files and nothing else, all of them
// from the page's own origin.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const dist = join(dirname(fileURLToPath(import.meta.url)), '..', 'dist');
const FONTS = ['schibsted-grotesk', 'spline-sans-mono', 'noto-sans-jp-400', 'noto-sans-jp-700', 'noto-sans-sc-400', 'noto-sans-sc-700'];

const problems = [];
const files = readdirSync(dist, { recursive: true, withFileTypes: true })
  .filter((e) => e.isFile())
  .map((e) => join(e.parentPath ?? e.path, e.name).slice(dist.length + 1))
  .sort();

const assets = files.filter((f) => f !== 'index.html');
const js = assets.filter((f) => /^assets\/index-[\w-]+\.js$/.test(f));
const css = assets.filter((f) => /^assets\/index-[\w-]+\.css$/.test(f));
const fonts = FONTS.map((name) => assets.filter((f) => new RegExp(`^assets/${name}-[\\w-]+\\.woff2$`).test(f)));

if (!files.includes('index.html')) problems.push('no index.html');
if (js.length !== 1) problems.push(`expected one script bundle, found ${js.length}`);
if (css.length !== 1) problems.push(`expected one style sheet, found ${css.length}`);
fonts.forEach((found, i) => found.length !== 1 && problems.push(`expected one ${FONTS[i]} font, found ${found.length}`));
if (files.length !== 9) problems.push(`expected 9 files, found ${files.length}: ${files.join(', ')}`);

if (!problems.length) {
  const html = readFileSync(join(dist, 'index.html'), 'utf8');
  const sheet = readFileSync(join(dist, css[0]), 'utf8');
  for (const f of [...js, ...css]) if (!html.includes('/' + f)) problems.push(`index.html does not name ${f}`);
  for (const [f] of fonts) if (!sheet.includes('/' + f)) problems.push(`the style sheet does not name ${f}`);
  for (const [name, text] of [['index.html', html], [css[0], sheet]]) {
    if (/(?:src|href)=["']?(?:https?:)?\/\/|url\(\s*["']?(?:https?:)?\/\//i.test(text)) problems.push(`${name} loads from outside the page's origin`);
  }
}

if (problems.length) {
  console.error('dist check failed:\n  ' + problems.join('\n  '));
  process.exit(1);
}
console.log(`dist check: ${files.length} files\n  ${files.join('\n  ')}`);
