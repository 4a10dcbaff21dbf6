// Which characters a set of font files can draw, and which of the characters
// the page can show in a language none of the page's own fonts draws there.
import { readFile } from 'node:fs/promises';
import * as hb from 'harfbuzzjs';
import subsetFont from 'subset-font';

/** The code points a font file (WOFF2 or sfnt) maps; harfbuzz reads sfnt only, so it is unpacked first. */
export async function codePoints(font) {
  const sfnt = await subsetFont(font, null, { targetFormat: 'sfnt', keepAllGlyphs: true });
  return new Set(new hb.Face(new hb.Blob(sfnt)).collectUnicodes());
}

export async function codePointsOf(file) {
  return codePoints(await readFile(file));
}

// Pictographs of the page's controls (view larger, remove, put back) that none
// of the embedded families has at all, in any language; they come from the
// system's symbol fonts (DejaVu, which fontconfig itself brings) as in every
// other language of the page.
export const LEFT_TO_SYSTEM = ['⤢', '✕', '↺'];

/**
 * The characters of `chars` that the fonts of a CJK language cannot draw: a
 * character is drawn when both weights of the language's CJK family have it, or
 * when both Latin families (the text face and the monospace face, which fall
 * back to the CJK family) have it.
 * fonts: {cjk: [Set, Set], latin: [Set, Set]} of code points.
 */
export function uncovered(chars, fonts) {
  const all = (sets, cp) => sets.every((s) => s.has(cp));
  return chars.filter((c) => {
    const cp = c.codePointAt(0);
    return !all(fonts.cjk, cp) && !all(fonts.latin, cp) && !LEFT_TO_SYSTEM.includes(c);
  });
}
