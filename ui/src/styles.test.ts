// Static checks of the style sheet: jsdom applies no media queries or
// cascade worth testing, so these read the sheet's text.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const SRC = __dirname;
const sheet = readFileSync(join(SRC, 'styles.css'), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');

/** The declarations of the first rule whose selector text is exactly `selector`. */
function rule(selector: string, text = sheet): Record<string, string> {
  const at = text.split('}').find((chunk) => chunk.split('{')[0].trim() === selector);
  if (!at) throw new Error(`no rule ${selector}`);
  const body = at.slice(at.indexOf('{') + 1);
  return Object.fromEntries(
    body.split(';').map((d) => d.trim()).filter(Boolean).map((d) => [d.slice(0, d.indexOf(':')).trim(), d.slice(d.indexOf(':') + 1).trim()]),
  );
}

/** The text inside an at-rule block such as "@media (prefers-color-scheme: dark)". */
function block(prelude: string): string {
  const start = sheet.indexOf(prelude);
  if (start < 0) throw new Error(`no block ${prelude}`);
  let depth = 0;
  for (let i = sheet.indexOf('{', start); i < sheet.length; i++) {
    if (sheet[i] === '{') depth++;
    if (sheet[i] === '}' && --depth === 0) return sheet.slice(sheet.indexOf('{', start) + 1, i);
  }
  throw new Error(`unclosed ${prelude}`);
}

const LIGHT = {
  '--paper': '#f6f6f5', '--surface': '#ffffff', '--ink': '#1b1b1a', '--muted': '#6e6e69', '--line': '#e4e4e1',
  '--accent': '#f0b429', '--accent-text': '#8a6400', '--accent-ink': '#2a2108', '--danger': '#be4438',
};
const DARK = {
  '--paper': '#121212', '--surface': '#1b1b1b', '--ink': '#ececea', '--muted': '#9c9c95', '--line': '#2b2b29',
  '--accent': '#e8b84b', '--accent-text': '#e8b84b', '--accent-ink': '#241c06', '--danger': '#e27c71',
};
const vars = (decls: Record<string, string>) => Object.fromEntries(Object.entries(decls).filter(([k]) => k.startsWith('--')));

describe('palettes', () => {
  it('light by default, dark by the attribute, dark by the system unless the attribute says light', () => {
    expect(vars(rule(':root'))).toMatchObject(LIGHT);
    const dark = vars(rule(":root[data-theme='dark']"));
    expect(dark).toMatchObject(DARK);
    const system = vars(rule(":root:not([data-theme='light'])", block('@media (prefers-color-scheme: dark)')));
    expect(system).toEqual(dark);
    expect(Object.keys(vars(rule(':root'))).sort()).toEqual(Object.keys(dark).sort());
  });

  it('gives the viewer its own fixed palette', () => {
    expect(vars(rule('.lightbox'))).toEqual({
      '--lb-ground': '#131313', '--lb-ink': '#ededea', '--lb-muted': '#93938d', '--lb-line': '#2e2e2b',
    });
  });

  it('fades the page background and text when the theme changes', () => {
    expect(rule('body').transition).toBe('background-color 0.2s ease, color 0.2s ease');
  });
});

describe('fonts', () => {
  it('declares the six font files with their weights', () => {
    const faces = [...sheet.matchAll(/@font-face\s*{([^}]*)}/g)].map((m) => m[1]);
    const summary = faces.map((f) => [f.match(/font-family:\s*'([^']+)'/)![1], f.match(/font-weight:\s*([^;]+)/)![1], f.match(/url\('([^']+)'\)/)![1]]);
    expect(summary).toEqual([
      ['Schibsted Grotesk', '400 900', './fonts/schibsted-grotesk.woff2'],
      ['Spline Sans Mono', '300 700', './fonts/spline-sans-mono.woff2'],
      ['Noto Sans JP', '400', './fonts/noto-sans-jp-400.woff2'],
      ['Noto Sans JP', '700', './fonts/noto-sans-jp-700.woff2'],
      ['Noto Sans SC', '400', './fonts/noto-sans-sc-400.woff2'],
      ['Noto Sans SC', '700', './fonts/noto-sans-sc-700.woff2'],
    ]);
    for (const f of faces) expect(f).toMatch(/font-display:\s*swap/);
    expect(sheet).not.toMatch(/url\(\s*['"]?(https?:)?\/\//);
  });

  it('chooses the stack by the document language', () => {
    expect(rule('body')['font-family']).toBe("'Schibsted Grotesk', ui-sans-serif, system-ui, sans-serif");
    expect(rule('html:lang(ja) body')['font-family']).toBe("'Schibsted Grotesk', 'Noto Sans JP', 'Hiragino Sans', 'Yu Gothic UI', sans-serif");
    expect(rule('html:lang(zh) body')['font-family']).toBe("'Schibsted Grotesk', 'Noto Sans SC', 'PingFang SC', 'Microsoft YaHei', sans-serif");
    expect(rule('.mono')).toEqual({ 'font-family': "'Spline Sans Mono', ui-monospace, monospace", 'font-variant-numeric': 'tabular-nums' });
    // Monospace lines fall back to the page's CJK family before the system's monospace.
    expect(rule('html:lang(ja) .mono')).toEqual({ 'font-family': "'Spline Sans Mono', 'Noto Sans JP', ui-monospace, monospace" });
    expect(rule('html:lang(zh) .mono')).toEqual({ 'font-family': "'Spline Sans Mono', 'Noto Sans SC', ui-monospace, monospace" });
  });
});

describe('the viewer over the page', () => {
  it('stops the page beneath it from scrolling', () => {
    expect(rule('html.viewer-open')).toEqual({ overflow: 'hidden' });
  });

  it('hides a picture that failed instead of its broken-image sign', () => {
    expect(rule('.lightbox-stage img.failed')).toEqual({ visibility: 'hidden' });
    expect(rule('.picture-missing')).toMatchObject({ width: '100%', height: '100%', background: 'var(--line)' });
  });
});

describe('motion and layers', () => {
  it('shortens every animation and transition when reduced motion is asked for', () => {
    const reduced = block('@media (prefers-reduced-motion: reduce)');
    expect(reduced).toMatch(/animation-duration:\s*0\.01ms !important/);
    expect(reduced).toMatch(/transition-duration:\s*0\.01ms !important/);
  });

  it('puts modals and the toast at 20, the viewer at 40 and the drop frame at 50', () => {
    expect(rule('.modal-overlay')['z-index']).toBe('20');
    expect(rule('.toast')['z-index']).toBe('20');
    expect(rule('.lightbox')['z-index']).toBe('40');
    expect(rule('.app.dropping::after')).toMatchObject({ 'z-index': '50', 'pointer-events': 'none', border: '2px dashed var(--accent)' });
  });
});

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return name === 'test' || name === 'testing' ? [] : sourceFiles(path);
    return /\.tsx$/.test(name) && !/\.test\.tsx$/.test(name) ? [path] : [];
  });
}

/** Class names that the page's components set: in className attributes and className variables. */
function classesIn(source: string): string[] {
  // Strings compared against (tab === 'blur') name no class.
  const text = source.replace(/[!=]==?\s*(['"`])[^'"`]*\1/g, '');
  const found: string[] = [];
  for (const m of text.matchAll(/className=(?:"([^"]*)"|\{([^}]*)\})/g)) {
    if (m[1] !== undefined) found.push(...m[1].split(/\s+/));
    else for (const s of m[2].matchAll(/'([^']*)'|"([^"]*)"|`([^`$]*)`/g)) found.push(...(s[1] ?? s[2] ?? s[3]).split(/\s+/));
  }
  for (const m of text.matchAll(/className\s*\+?=\s*'([^']*)'/g)) found.push(...m[1].split(/\s+/));
  return found.filter(Boolean);
}

describe('classes the components use', () => {
  it('are found in every way the components write them', () => {
    expect(classesIn(`<a className="x y" /><b className={on ? 'p on' : "q"} /><c className={t === 'blur' ? 'tab on' : 'tab'} /> let className = 'c'; className += ' d';`)).toEqual(
      ['x', 'y', 'p', 'on', 'q', 'tab', 'on', 'tab', 'c', 'd'],
    );
  });

  it('all have a rule in the style sheet', () => {
    const missing = new Set<string>();
    for (const file of sourceFiles(SRC)) {
      for (const cls of classesIn(readFileSync(file, 'utf8'))) {
        if (!new RegExp(`\\.${cls}(?![\\w-])`).test(sheet)) missing.add(cls);
      }
    }
    expect([...missing]).toEqual([]);
  });
});
