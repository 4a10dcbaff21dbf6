// Byte sizes, numbers and dates in the current language of the texts.
// Formatters are cached per language and option set: building an Intl formatter
// costs far more than using one, and a results view formats thousands of values.

import type { Photo } from './types';

const UNITS = ['byte', 'kilobyte', 'megabyte', 'gigabyte'] as const;

const cache = new Map<string, Intl.NumberFormat | Intl.DateTimeFormat>();

// The language comes from storage as stored; a text that is not a well-formed
// language tag would make Intl throw, so it is formatted as English instead.
function locale(language: string): string {
  try {
    Intl.getCanonicalLocales(language);
    return language;
  } catch {
    return 'en';
  }
}

function numberFormat(language: string, key: string, options: Intl.NumberFormatOptions): Intl.NumberFormat {
  const id = `n|${language}|${key}`;
  let f = cache.get(id) as Intl.NumberFormat | undefined;
  if (!f) {
    f = new Intl.NumberFormat(locale(language), options);
    cache.set(id, f);
  }
  return f;
}

function dateFormat(language: string, withTime: boolean): Intl.DateTimeFormat {
  const id = `d|${language}|${withTime}`;
  let f = cache.get(id) as Intl.DateTimeFormat | undefined;
  if (!f) {
    f = new Intl.DateTimeFormat(
      locale(language),
      withTime ? { dateStyle: 'medium', timeStyle: 'short' } : { dateStyle: 'medium' },
    );
    cache.set(id, f);
  }
  return f;
}

/** Decimal units (1000 per step), never beyond gigabytes; one fraction digit below 100 of a unit above bytes. */
export function formatBytes(bytes: number, language: string): string {
  let value = bytes;
  let unit = 0;
  while (value >= 1000 && unit < UNITS.length - 1) {
    value /= 1000;
    unit += 1;
  }
  const digits = value >= 100 || unit === 0 ? 0 : 1;
  return numberFormat(language, `${UNITS[unit]}|${digits}`, {
    style: 'unit',
    unit: UNITS[unit],
    unitDisplay: 'short',
    maximumFractionDigits: digits,
  }).format(value);
}

/** A whole number with the language's digit grouping. */
export function formatNumber(value: number, language: string): string {
  return numberFormat(language, 'plain', {}).format(value);
}

function formatInstant(ms: number, language: string, withTime: boolean): string {
  const date = new Date(ms);
  // Out of the range a Date can hold: nothing sensible to show.
  if (Number.isNaN(date.getTime())) return '';
  return dateFormat(language, withTime).format(date);
}

/** A capture time (Unix seconds) as a medium date; the empty text for 0 or null. */
export function formatTakenDate(seconds: number | null, language: string): string {
  if (!seconds) return '';
  return formatInstant(seconds * 1000, language, false);
}

/** An instant in Unix milliseconds as a medium date with a short time. */
export function formatDateTime(ms: number, language: string): string {
  return formatInstant(ms, language, true);
}

/** The photo's kind for a RAW photo, else its pixel size when known, else nothing. */
export function photoDimensions(photo: Photo): string {
  if (photo.kind !== null) return photo.kind;
  return photo.width > 0 ? `${photo.width} × ${photo.height}` : '';
}
