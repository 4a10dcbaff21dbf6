import { MAX_TRIES, STILL_FRAMES, keepInView } from './keepInView';
import { stubFrames } from './testing/frames';

describe('keepInView', () => {
  let frames: ReturnType<typeof stubFrames>;
  beforeEach(() => {
    frames = stubFrames();
    Object.defineProperty(window, 'innerHeight', { value: 800, configurable: true });
    setScrollY(0);
  });
  afterEach(() => vi.unstubAllGlobals());

  function setScrollY(y: number) {
    Object.defineProperty(window, 'scrollY', { value: y, configurable: true });
  }
  const drawFrames = (n: number) => frames.draw(n);
  // A card `top` pixels below the top of the view, 200 px high.
  function card(top: () => number) {
    const el = document.createElement('button');
    el.getBoundingClientRect = () => ({ top: top(), bottom: top() + 200 }) as DOMRect;
    el.scrollIntoView = vi.fn();
    return el;
  }

  it('scrolls a card that a cut-short scroll left out of view back into it once the page is still', () => {
    const el = card(() => 5000);
    keepInView(() => el);
    // The page is still scrolling: nothing is asked of it.
    for (let y = 1; y <= 10; y++) {
      setScrollY(y * 100);
      drawFrames(1);
    }
    expect(el.scrollIntoView).not.toHaveBeenCalled();
    drawFrames(STILL_FRAMES);
    expect(el.scrollIntoView).toHaveBeenCalledTimes(1);
    expect(el.scrollIntoView).toHaveBeenCalledWith({ block: 'nearest', behavior: 'smooth' });
    // A card that stays out of view is tried again a few times, then let be.
    drawFrames(STILL_FRAMES * 10);
    expect(el.scrollIntoView).toHaveBeenCalledTimes(MAX_TRIES);
    expect(frames.pending()).toBe(0);
  });

  it.each([
    ['wholly in view', 100],
    ['partly in view, above', -150],
    ['partly in view, below', 700],
  ])('leaves a card %s alone and stops watching', (_, top) => {
    const el = card(() => top);
    keepInView(() => el);
    drawFrames(STILL_FRAMES + 5);
    expect(el.scrollIntoView).not.toHaveBeenCalled();
    expect(frames.pending()).toBe(0);
  });

  it('does nothing once stopped, or when the card is gone', () => {
    const el = card(() => -5000);
    const stop = keepInView(() => el);
    stop();
    drawFrames(STILL_FRAMES * 3);
    expect(el.scrollIntoView).not.toHaveBeenCalled();
    keepInView(() => null);
    drawFrames(STILL_FRAMES * 3);
    expect(frames.pending()).toBe(0);
  });
});
