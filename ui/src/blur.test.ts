import { blurLists, blurSliderStep, blurStatistics, meterFraction, scoredPhotos } from './blur';
import { similarityPercent } from './similarity';
import type { Photo } from './types';

function photo(i: number, blur: number | null): Photo {
  return { path: `/p/${i}.jpg`, name: `${i}.jpg`, size: 1, width: 1, height: 1, taken: 0, blur, preview: `/p/${i}.jpg`, kind: null };
}

describe('blurStatistics', () => {
  it.each([
    [[10, 20, 30, 40], { median: 30, threshold: 8, max: 44 }],
    [[40, 10, 30, 20], { median: 30, threshold: 8, max: 44 }],
    [[5], { median: 5, threshold: 1, max: 10 }],
    [[100], { median: 100, threshold: 25, max: 111 }],
    [[30, 2.5], { median: 30, threshold: 8, max: 33 }],
    [[], { median: 0, threshold: 0, max: 100 }],
  ])('%j', (values, stats) => {
    expect(blurStatistics(values)).toEqual(stats);
  });

  it('leaves its input unsorted', () => {
    const values = [3, 1, 2];
    blurStatistics(values);
    expect(values).toEqual([3, 1, 2]);
  });
});

it.each([
  [100, 1],
  [10, 1],
  [300, 2],
  [500, 3],
  [1000, 5],
  [3000, 15],
])('blur slider step for max %d is %d', (max, step) => {
  expect(blurSliderStep(max)).toBe(step);
});

it.each([
  [50, 100, 0.5],
  [150, 100, 1],
  [1, 100, 0.02],
  [0, 100, 0.02],
  [80, 0, 0.02],
])('meter fraction of %d against median %d', (blur, median, fraction) => {
  expect(meterFraction(blur, median)).toBe(fraction);
});

it('similarity read-out over the slider range', () => {
  const readOut = Array.from({ length: 17 }, (_, t) => similarityPercent(t));
  expect(readOut).toEqual([100, 98, 97, 95, 94, 92, 91, 89, 88, 86, 84, 83, 81, 80, 78, 77, 75]);
});

describe('blurLists', () => {
  it('sorts by score, stably, and leaves out photos without one', () => {
    const scored = scoredPhotos([photo(0, 5), photo(1, null), photo(2, 3), photo(3, 5), photo(4, 1)]);
    expect(scored.map((s) => s.index)).toEqual([4, 2, 0, 3]);
  });

  it('shows only the 12 lowest of 20 photos in the borderline band, ascending', () => {
    // Threshold 10: blurry below 10, band 10 <= blur < 25.
    const photos = [photo(0, 9.5), photo(1, 25), photo(2, 3)];
    for (let i = 0; i < 20; i++) photos.push(photo(100 + i, 24 - i * 0.5));
    const { blurry, borderline } = blurLists(scoredPhotos(photos), 10);
    expect(blurry.map((s) => s.index)).toEqual([2, 0]);
    expect(borderline.map((s) => s.photo.blur)).toEqual([14.5, 15, 15.5, 16, 16.5, 17, 17.5, 18, 18.5, 19, 19.5, 20]);
  });

  it('puts a score equal to the threshold in the band and one equal to the band end outside', () => {
    const { blurry, borderline } = blurLists(scoredPhotos([photo(0, 10), photo(1, 25), photo(2, 24.9)]), 10);
    expect(blurry).toEqual([]);
    expect(borderline.map((s) => s.index)).toEqual([0, 2]);
  });

  it('is empty at threshold 0', () => {
    expect(blurLists(scoredPhotos([photo(0, 0), photo(1, 3)]), 0)).toEqual({ blurry: [], borderline: [] });
  });
});
