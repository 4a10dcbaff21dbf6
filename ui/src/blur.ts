// Sharpness figures of the blurry tab: the scan's statistics, the slider step,
// the meter, and the sorted lists the tab shows.
import type { Photo } from './types';

export const BORDERLINE_FACTOR = 2.5;
export const BORDERLINE_MAX = 12;

export interface BlurStatistics {
  threshold: number;
  max: number;
  median: number;
}

/** Rounds to the nearest integer, halves up. */
export function roundHalfUp(x: number): number {
  return Math.floor(x + 0.5);
}

/** Threshold, slider maximum and median of a scan's sharpness scores. */
export function blurStatistics(values: readonly number[]): BlurStatistics {
  if (values.length === 0) return { threshold: 0, max: 100, median: 0 };
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  const largest = sorted[sorted.length - 1];
  return {
    threshold: roundHalfUp(median * 0.25),
    max: Math.max(10, Math.ceil(largest * 1.1)),
    median,
  };
}

export function blurSliderStep(max: number): number {
  return Math.max(1, roundHalfUp(max / 200));
}

/** Share of the meter a cell fills: its score against the median, 2 % to 100 %. */
export function meterFraction(blur: number, median: number): number {
  const f = median > 0 ? blur / median : 0;
  return Math.min(1, Math.max(0.02, f));
}

export interface ScoredPhoto {
  photo: Photo;
  /** Position in the reply's `photos`. */
  index: number;
}

/** Every photo with a score, ascending by score; equal scores keep the photos' order. */
export function scoredPhotos(photos: readonly Photo[]): ScoredPhoto[] {
  const scored: ScoredPhoto[] = [];
  photos.forEach((photo, index) => {
    if (photo.blur !== null) scored.push({ photo, index });
  });
  return scored.sort((a, b) => (a.photo.blur as number) - (b.photo.blur as number));
}

// First position in the sorted list whose score is not below `bound`.
function lowerBound(scored: readonly ScoredPhoto[], bound: number): number {
  let lo = 0;
  let hi = scored.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if ((scored[mid].photo.blur as number) < bound) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export interface BlurLists {
  blurry: ScoredPhoto[];
  borderline: ScoredPhoto[];
}

/** The photos below the threshold, and the lowest few just above it. */
export function blurLists(scored: readonly ScoredPhoto[], threshold: number): BlurLists {
  const end = lowerBound(scored, threshold);
  const bandEnd = lowerBound(scored, threshold * BORDERLINE_FACTOR);
  return {
    blurry: scored.slice(0, end),
    borderline: scored.slice(end, Math.min(bandEnd, end + BORDERLINE_MAX)),
  };
}
