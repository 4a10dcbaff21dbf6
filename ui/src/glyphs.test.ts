// The rule of the build's glyph check (scripts/glyphs.mjs).
// @ts-expect-error: a build script in plain JavaScript, without type declarations
import { LEFT_TO_SYSTEM, uncovered } from '../scripts/glyphs.mjs';

const set = (text: string) => new Set([...text].map((c) => c.codePointAt(0)));
// Both CJK weights have 日本; only the regular one has 语. Both Latin families have A; only the text face has é.
const fonts = { cjk: [set('日本语A'), set('日本A')], latin: [set('Aé'), set('A')] };

it.each([
  ['日', []],
  ['语', ['语']],
  ['A', []],
  ['é', ['é']],
  ['简', ['简']],
  [LEFT_TO_SYSTEM.join(''), []],
])('%j lacks %j', (text, missing) => {
  expect(uncovered([...text], fonts)).toEqual(missing);
});
