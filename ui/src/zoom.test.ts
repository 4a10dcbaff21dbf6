import { FIT, MAX_ZOOM, ZOOM_OUT_STEP, ZOOM_STEP, stepIndex, toggleActual, wheelFactor, zoomBy, zoomLevel, type View } from './zoom';

const box = { left: 0, top: 0, width: 1000, height: 800 };

// Where an image point seen at client position p lands after a zoom: the point's
// offset from the stage centre scales with the image about its displaced centre.
function imagePointAt(view: View, p: { x: number; y: number }) {
  return { x: (p.x - 500 - view.pan.x) / view.scale, y: (p.y - 400 - view.pan.y) / view.scale };
}

describe('zoomBy', () => {
  it('stops at 8 after seven steps in and returns exactly to fit', () => {
    const scales: number[] = [];
    let v = FIT;
    for (let i = 0; i < 7; i++) scales.push((v = zoomBy(v, ZOOM_STEP)).scale);
    expect(scales.slice(0, 3)).toEqual([1.4, 1.9599999999999997, 2.7439999999999993]);
    expect(scales[6]).toBe(MAX_ZOOM);
    let w = { scale: 1, pan: { x: 0, y: 0 } };
    for (let i = 0; i < 3; i++) w = zoomBy(w, ZOOM_STEP);
    w = { ...w, pan: { x: 30, y: -10 } };
    for (let i = 0; i < 3; i++) w = zoomBy(w, ZOOM_OUT_STEP);
    expect(w).toEqual(FIT);
    expect(zoomBy(FIT, ZOOM_OUT_STEP)).toEqual(FIT);
  });

  it('keeps the pan when not anchored', () => {
    expect(zoomBy({ scale: 2, pan: { x: 40, y: 5 } }, ZOOM_STEP)).toEqual({ scale: 2.8, pan: { x: 40, y: 5 } });
  });

  it.each([
    [100, 2 * Math.exp(-0.2)],
    [-100, 2 * Math.exp(0.2)],
  ])('a wheel step of %d at scale 2 keeps the point under the pointer', (deltaY, scale) => {
    const before: View = { scale: 2, pan: { x: 60, y: -20 } };
    const point = { x: 700, y: 250 };
    const after = zoomBy(before, wheelFactor(deltaY), { point, box });
    expect(after.scale).toBeCloseTo(scale, 12);
    const a = imagePointAt(before, point);
    const b = imagePointAt(after, point);
    expect(b.x).toBeCloseTo(a.x, 9);
    expect(b.y).toBeCloseTo(a.y, 9);
  });

  it('does nothing for a wheel step down at fit', () => {
    expect(zoomBy(FIT, wheelFactor(100), { point: { x: 10, y: 10 }, box })).toEqual(FIT);
  });
});

describe('level and actual pixels', () => {
  it.each([
    [{ layout: 1000, natural: 4000 }, 25, 4, 100],
    [{ layout: 1000, natural: 12000 }, 8, 8, 67],
    // An image smaller than its frame stays at fit rather than shrinking below it.
    [{ layout: 1000, natural: 500 }, 200, 1, 200],
    [{ layout: 0, natural: 0 }, 100, 1, 100],
  ])('%j: fit %d %%, then scale %d at %d %%', (m, fitLevel, actualScale, actualLevel) => {
    expect(zoomLevel(1, m)).toBe(fitLevel);
    const v = toggleActual(FIT, m);
    expect(v.scale).toBe(actualScale);
    expect(zoomLevel(v.scale, m)).toBe(actualLevel);
  });

  it('returns to fit from any other scale', () => {
    expect(toggleActual({ scale: 3, pan: { x: 9, y: 9 } }, { layout: 1, natural: 1 })).toEqual(FIT);
  });
});

it.each([
  [0, 1, 3, 1],
  [2, 1, 3, 0],
  [0, -1, 3, 2],
])('step from %d by %d in %d photos gives %d', (index, step, length, next) => {
  expect(stepIndex(index, step, length)).toBe(next);
});
