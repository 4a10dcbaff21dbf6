import { describe, expect, it } from 'vitest';
import { TABLES } from '.';
import { LANGUAGES } from '../i18n';
import i18n from '../i18n';
import { baseKey, textKeys, textOf } from '../test/textKeys';

const PLURAL_BASES = [
  'results.summary', 'results.noneBody', 'group.trash', 'blur.below', 'blur.trash', 'confirm.title',
  'confirm.body', 'confirm.restoreHint', 'confirm.confirm', 'toast.moved', 'trash.summary',
  'trash.batchCount', 'trash.emptyBody',
];
const CODES = LANGUAGES.map((l) => l.code);
const ONE_AND_OTHER = ['en', 'fr', 'es', 'de'];
// The web view's plural rules give French and Spanish a "many" category (1,000,000).
const WITH_MANY = ['fr', 'es'];
const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();

describe('text tables', () => {
  it('exist for exactly the six languages', () => {
    expect(Object.keys(TABLES)).toEqual(CODES);
  });

  it.each(CODES)('%s: top level in table order', (code) => {
    expect(Object.keys(TABLES[code])).toEqual([
      'tagline', 'home', 'scan', 'tabs', 'results', 'dup', 'group', 'blur', 'confirm', 'toast',
      'actions', 'error', 'theme', 'language', 'trash', 'viewer', 'guide',
    ]);
  });

  it.each([
    ['en', 95], ['de', 95], ['fr', 108], ['es', 108], ['ja', 82], ['zh', 82],
  ] as const)('%s: the keys of English, with the plural forms the language needs (%i)', (code, count) => {
    const en = textKeys('en');
    const expected = !ONE_AND_OTHER.includes(code)
      ? en.filter((k) => !k.endsWith('_one'))
      : WITH_MANY.includes(code)
        ? en.flatMap((k) => (k.endsWith('_other') ? [k, k.replace(/_other$/, '_many')] : [k]))
        : en;
    expect(textKeys(code)).toEqual(expected);
    expect(textKeys(code)).toHaveLength(count);
  });

  it.each(WITH_MANY)('%s: the "many" form of exact millions reads as the "other" form', (code) => {
    for (const key of textKeys(code).filter((k) => k.endsWith('_many'))) {
      expect([key, textOf(key, code)]).toEqual([key, textOf(key.replace(/_many$/, '_other'), code)]);
    }
  });

  it('plural keys are exactly the thirteen with both forms in English', () => {
    const plural = textKeys('en').filter((k) => /_(one|other)$/.test(k));
    expect([...new Set(plural.map(baseKey))]).toEqual(PLURAL_BASES);
    for (const b of PLURAL_BASES) expect(plural).toEqual(expect.arrayContaining([b + '_one', b + '_other']));
  });

  it.each(CODES.filter((c) => c !== 'en'))('%s: every text has the placeholders of its English text', (code) => {
    for (const key of textKeys(code)) {
      expect([key, placeholders(textOf(key, code)!)]).toEqual([key, placeholders(textOf(key.replace(/_many$/, '_other'), 'en')!)]);
    }
  });

  it.each(CODES)('%s: the guide privacy line is the home privacy line', (code) => {
    expect(textOf('guide.privacy', code)).toBe(textOf('home.privacy', code));
  });

  it.each(['ja', 'zh'])('%s: every text is written in the language', (code) => {
    for (const key of textKeys(code)) expect([key, /[\u3040-\u30ff\u4e00-\u9fff]/.test(textOf(key, code)!)]).toEqual([key, true]);
  });

  it('holds the quoted texts exactly', () => {
    const rows: Record<string, string[]> = {
      tagline: [
        'Duplicates and blurry shots, spotted locally. Nothing else.',
        "Doublons et photos floues, repérés en local. Rien d'autre.",
        'Duplicados y fotos borrosas, detectados en local. Nada más.',
        'Duplikate und unscharfe Fotos, lokal erkannt. Sonst nichts.',
        '重複写真とピンボケ写真を、ローカルで検出。それだけ。',
        '重复照片与模糊照片，本地检测。仅此而已。',
      ],
      'home.choose': ['Choose a folder to scan', 'Choisir un dossier à analyser', 'Elegir una carpeta para analizar', 'Ordner zum Analysieren wählen', '分析するフォルダを選ぶ', '选择要分析的文件夹'],
      'scan.again': ['Scan {{name}} again', 'Analyser à nouveau {{name}}', 'Analizar {{name}} de nuevo', '{{name}} erneut scannen', '{{name}} を再度スキャン', '重新扫描 {{name}}'],
      'group.title': ['Group {{n}} of {{total}}', 'Groupe {{n}} sur {{total}}', 'Grupo {{n}} de {{total}}', 'Gruppe {{n}} von {{total}}', 'グループ {{n}} / {{total}}', '第 {{n}} 组，共 {{total}} 组'],
      'group.similar': ['similar · ~{{p}}%', 'similaires · ~{{p}} %', 'similares · ~{{p}} %', 'ähnlich · ~{{p}} %', '類似 · 約{{p}}%', '相似 · 约{{p}}%'],
      'results.summary_other': [
        '{{count}} duplicate groups · {{size}} reclaimable', '{{count}} groupes de doublons · {{size}} récupérables',
        '{{count}} grupos de duplicados · {{size}} recuperables', '{{count}} Duplikat-Gruppen · {{size}} einsparbar',
        '重複グループ {{count}} 件 · {{size}} 削減可能', '{{count}} 组重复照片 · 可释放 {{size}}',
      ],
      'scan.stalled': [
        'iCloud stopped sending after {{done}} of {{total}}. Try again later, or download the folder from the Finder.',
        "iCloud s'est arrêté après {{done}} sur {{total}}. Réessayez plus tard, ou téléchargez le dossier depuis le Finder.",
        'iCloud se detuvo tras {{done}} de {{total}}. Inténtalo más tarde o descarga la carpeta desde el Finder.',
        'iCloud hat nach {{done}} von {{total}} aufgehört. Versuche es später, oder lade den Ordner im Finder.',
        'iCloud が {{total}} 枚中 {{done}} 枚で停止しました。時間をおくか、Finder からダウンロードしてください。',
        'iCloud 在 {{total}} 张中的第 {{done}} 张后停止。请稍后重试，或在访达中下载该文件夹。',
      ],
      'theme.auto': ['Theme: auto', 'Thème : auto', 'Tema: automático', 'Design: automatisch', 'テーマ：自動', '主题：自动'],
      language: ['Language', 'Langue', 'Idioma', 'Sprache', '言語', '语言'],
      'toast.undo': ['Undo', 'Annuler', 'Deshacer', 'Rückgängig', '元に戻す', '撤销'],
      'trash.restore': ['Put back', 'Remettre en place', 'Devolver', 'Zurücklegen', '元に戻す', '放回原处'],
      'viewer.open': ['View larger', 'Agrandir', 'Ampliar', 'Vergrößern', '拡大表示', '放大查看'],
      'viewer.zoomIn': ['Zoom in', 'Agrandir', 'Acercar', 'Vergrößern', '拡大', '放大'],
    };
    for (const [key, texts] of Object.entries(rows)) {
      expect([key, CODES.map((c) => textOf(key, c))]).toEqual([key, texts]);
    }
    expect(textOf('results.summary_one', 'de')).toBe('{{count}} Duplikat-Gruppe · {{size}} einsparbar');
    expect(textOf('scan.preparing', 'de')).toBe('Dateien werden indiziert …');
    expect(textOf('confirm.cancel', 'fr')).toBe('Annuler');
  });

  it('names the product as Tavrek in the texts that carry it', () => {
    for (const code of CODES) {
      for (const key of ['results.noneBody_other', 'error.library', 'guide.title', 'guide.scan.body']) {
        expect(textOf(key, code)).toContain('Tavrek');
      }
    }
  });

  it('writes the Finder as 访达 in Chinese and opens Spanish questions with ¿', () => {
    expect(textOf('scan.offline', 'zh')).toContain('访达');
    for (const key of textKeys('es')) {
      const text = textOf(key, 'es')!;
      if (text.includes('?')) expect([key, text.includes('¿')]).toEqual([key, true]);
    }
  });
});

describe('plural forms and inserted values', () => {
  const t = (lng: string, key: string, values: Record<string, unknown>) => i18n.getFixedT(lng)(key, values);

  it.each([
    { lng: 'en', key: 'group.trash', count: 1, text: 'Move 1 photo to trash' },
    { lng: 'en', key: 'group.trash', count: 0, text: 'Move 0 photos to trash' },
    { lng: 'en', key: 'group.trash', count: 2, text: 'Move 2 photos to trash' },
    { lng: 'fr', key: 'trash.batchCount', count: 0, text: '0 photo' },
    { lng: 'fr', key: 'trash.batchCount', count: 2, text: '2 photos' },
    { lng: 'de', key: 'trash.batchCount', count: 1, text: '1 Foto' },
    { lng: 'es', key: 'trash.batchCount', count: 0, text: '0 fotos' },
    { lng: 'ja', key: 'trash.batchCount', count: 1, text: '1 枚' },
    { lng: 'zh', key: 'toast.moved', count: 1, text: '已将 1 张照片移到废纸篓' },
    { lng: 'en', key: 'toast.moved', count: 12345, text: '12345 photos moved to trash' },
    { lng: 'en', key: 'confirm.title', count: 1, text: 'Move this photo to the trash?' },
  ])('$lng $key with count $count', ({ lng, key, count, text }) => {
    expect(t(lng, key, { count })).toBe(text);
  });

  // Every category the language's plural rules give for these counts has its own
  // text in that language, so no count falls back to another form or to English.
  it.each(CODES)('%s: a text for every plural category of 0, 1, 2, 5, 21, 1e6 and 2e6', (code) => {
    const rules = new Intl.PluralRules(code);
    const seen: string[] = [];
    for (const base of PLURAL_BASES) {
      for (const count of [0, 1, 2, 5, 21, 1e6, 2e6]) {
        const category = rules.select(count);
        const own = textOf(`${base}_${category}`, code);
        expect([base, count, category, own !== undefined]).toEqual([base, count, category, true]);
        const values = { count, size: '1 kB' };
        expect([base, count, t(code, base, values)]).toEqual([base, count, i18n.getFixedT(code)(`${base}_${category}`, values)]);
        seen.push(category);
      }
    }
    expect([...new Set(seen)].sort()).toEqual(
      ['ja', 'zh'].includes(code) ? ['other'] : WITH_MANY.includes(code) ? ['many', 'one', 'other'] : ['one', 'other'],
    );
  });

  it.each([
    { lng: 'fr', count: 1e6, text: '1000000 photos mises à la corbeille' },
    { lng: 'es', count: 2e6, text: '2000000 fotos movidas a la papelera' },
  ])('$lng: $count photos moved reads in $lng', ({ lng, count, text }) => {
    expect(t(lng, 'toast.moved', { count })).toBe(text);
  });

  it('inserts values without escaping them', () => {
    expect(t('en', 'scan.again', { name: 'a<b>&c' })).toBe('Scan a<b>&c again');
  });

  it('takes the English text, by the English plural rule, for a language no table has', () => {
    expect(t('pt', 'results.summary', { count: 1, size: '2 kB' })).toBe('1 duplicate group · 2 kB reclaimable');
    // Portuguese counts 0 as "one"; the English fallback must still say "photos".
    expect(t('pt', 'trash.batchCount', { count: 0 })).toBe('0 photos');
  });
});
