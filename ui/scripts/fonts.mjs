// Makes the page's six web fonts from the font packages, before the build.
// The two Latin families are the packages' Latin files as they are (Basic
// Latin, Latin-1 and typographic punctuation, variable weight). The two CJK
// families are cut down to every character the page can show in Japanese and
// Chinese (pageText.mjs: the texts, the language names and signs written in
// the code, and what Intl prints for sizes, numbers and dates there), plus
// digits, signs, the kana and the CJK punctuation; anything else falls through
// to the system's CJK fonts further down the font stack.
// Output: src/fonts/*.woff2, which the style sheet names.
import { copyFile, mkdir, readFile, writeFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import subsetFont from 'subset-font';
import { codePoints } from './glyphs.mjs';
import { showableCharacters } from './pageText.mjs';

const require = createRequire(import.meta.url);
const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = join(root, 'src', 'fonts');

const range = (from, to) => String.fromCodePoint(...Array.from({ length: to - from + 1 }, (_, i) => from + i));

const DIGITS_AND_SIGNS = range(0x20, 0x40) + '~·×';
const CJK_PUNCTUATION = range(0x3000, 0x303f) + range(0xff01, 0xff0f) + range(0xff1a, 0xff20);
const KANA = range(0x3041, 0x3096) + range(0x309b, 0x309f) + range(0x30a0, 0x30ff);

const unique = (text) => [...new Set([...text])].filter((c) => c.codePointAt(0) >= 0x20).join('');

async function copy(name, source) {
  await copyFile(require.resolve(source), join(out, name));
  const mapped = await codePoints(await readFile(join(out, name)));
  return `${name}: ${mapped.size} code points`;
}

async function make(name, source, text) {
  const font = await readFile(require.resolve(source));
  const subset = await subsetFont(font, unique(text), { targetFormat: 'woff2' });
  await writeFile(join(out, name), subset);
  const mapped = await codePoints(subset);
  const lacking = [...unique(text)].filter((c) => !mapped.has(c.codePointAt(0)) && c.codePointAt(0) > 0x7e);
  return `${name}: ${mapped.size} code points, ${subset.length} bytes` +
    (lacking.length ? ` (left to the system fonts: ${lacking.join('')})` : '');
}

await mkdir(out, { recursive: true });
const ja = DIGITS_AND_SIGNS + CJK_PUNCTUATION + KANA + showableCharacters('ja').join('');
const zh = DIGITS_AND_SIGNS + CJK_PUNCTUATION + showableCharacters('zh').join('');
const lines = await Promise.all([
  copy('schibsted-grotesk.woff2', '@fontsource-variable/schibsted-grotesk/files/schibsted-grotesk-latin-wght-normal.woff2'),
  copy('spline-sans-mono.woff2', '@fontsource-variable/spline-sans-mono/files/spline-sans-mono-latin-wght-normal.woff2'),
  make('noto-sans-jp-400.woff2', '@expo-google-fonts/noto-sans-jp/400Regular/NotoSansJP_400Regular.ttf', ja),
  make('noto-sans-jp-700.woff2', '@expo-google-fonts/noto-sans-jp/700Bold/NotoSansJP_700Bold.ttf', ja),
  make('noto-sans-sc-400.woff2', '@expo-google-fonts/noto-sans-sc/400Regular/NotoSansSC_400Regular.ttf', zh),
  make('noto-sans-sc-700.woff2', '@expo-google-fonts/noto-sans-sc/700Bold/NotoSansSC_700Bold.ttf', zh),
]);
console.log(lines.join('\n'));
