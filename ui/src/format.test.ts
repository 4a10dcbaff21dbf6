import { formatBytes, formatDateTime, formatNumber, formatTakenDate, photoDimensions } from './format';
import type { Photo } from './types';

describe('formatBytes', () => {
  it.each([
    [0, 'en', '0 byte'],
    [999, 'en', '999 byte'],
    [1000, 'en', '1 kB'],
    [1536, 'en', '1.5 kB'],
    [2000, 'en', '2 kB'],
    [999_960, 'en', '1,000 kB'],
    [99_960_000, 'en', '100 MB'],
    [1_100_000_000, 'en', '1.1 GB'],
    [1e12, 'en', '1,000 GB'],
    [1536, 'de', '1,5 kB'],
    [999_960, 'fr', '1 000 ko'],
    // A stored language that is no language tag at all is formatted as English.
    [1536, 'not a language', '1.5 kB'],
  ])('%d bytes in %s', (bytes, language, text) => {
    expect(formatBytes(bytes, language).replace(/\u202f|\u00a0/g, ' ')).toBe(text);
  });
});

describe('dates', () => {
  // Noon UTC lands on the same calendar day in every time zone from -11 to +11.
  it.each([
    [0, ''],
    [null, ''],
    [Date.UTC(2024, 2, 5, 12) / 1000, 'Mar 5, 2024'],
    [Date.UTC(1969, 6, 20, 12) / 1000, 'Jul 20, 1969'],
    [1e16, ''],
  ])('taken %s', (seconds, text) => {
    expect(formatTakenDate(seconds, 'en')).toBe(text);
  });

  it('formats a batch time with date and time, and in the language', () => {
    expect(formatDateTime(Date.UTC(2024, 2, 5, 12), 'en')).toMatch(/^Mar 5, 2024, \d{1,2}:\d\d\s?[AP]M$/);
    expect(formatTakenDate(Date.UTC(2024, 2, 5, 12) / 1000, 'de')).toBe('05.03.2024');
  });

  it('groups digits of plain numbers by language', () => {
    expect(formatNumber(12345, 'en')).toBe('12,345');
    expect(formatNumber(12345, 'de')).toBe('12.345');
  });
});

describe('photoDimensions', () => {
  const base: Photo = { path: '/a', name: 'a', size: 1, width: 4000, height: 3000, taken: 0, blur: null, preview: '/a', kind: null };
  it.each([
    [{}, '4000 × 3000'],
    [{ kind: 'NEF' }, 'NEF'],
    [{ width: 0, height: 0 }, ''],
  ])('%o', (over, text) => {
    expect(photoDimensions({ ...base, ...over })).toBe(text);
  });
});
