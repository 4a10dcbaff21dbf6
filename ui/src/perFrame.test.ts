import { GAP_MS, LATEST_MS, perFrame } from './perFrame';
import { stubFrames } from './testing/frames';

describe('perFrame', () => {
  let frames: ReturnType<typeof stubFrames>;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    frames = stubFrames();
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });
  const drawFrame = () => frames.draw();

  it('applies only the latest of the values pushed within one frame, once', () => {
    const apply = vi.fn();
    const p = perFrame<number>(apply);
    p.push(1);
    p.push(2);
    p.push(3);
    expect(apply).not.toHaveBeenCalled();
    expect(frames.pending()).toBe(1);
    drawFrame();
    expect(apply.mock.calls).toEqual([[3]]);
    drawFrame();
    expect(apply).toHaveBeenCalledTimes(1);
  });

  it('draws a value no sooner than the gap after the one before it, at a frame', () => {
    const apply = vi.fn();
    const p = perFrame<number>(apply);
    p.push(1);
    drawFrame();
    vi.advanceTimersByTime(10);
    p.push(2);
    p.push(3);
    // No frame is asked for until the gap has passed: frames in between draw nothing.
    expect(frames.pending()).toBe(0);
    vi.advanceTimersByTime(GAP_MS - 11);
    expect(frames.pending()).toBe(0);
    vi.advanceTimersByTime(1);
    expect(frames.pending()).toBe(1);
    p.push(4);
    drawFrame();
    expect(apply.mock.calls).toEqual([[1], [4]]);
    // After a quiet spell longer than the gap, a value goes to the next frame at once.
    vi.advanceTimersByTime(GAP_MS * 3);
    p.push(5);
    expect(frames.pending()).toBe(1);
    drawFrame();
    expect(apply.mock.calls).toEqual([[1], [4], [5]]);
  });

  it('hands the value over after a while when no frame comes', () => {
    const apply = vi.fn();
    const p = perFrame<number>(apply);
    p.push(1);
    p.push(2);
    vi.advanceTimersByTime(LATEST_MS - 1);
    expect(apply).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(apply.mock.calls).toEqual([[2]]);
    // The frame that comes late finds nothing to draw.
    drawFrame();
    expect(apply).toHaveBeenCalledTimes(1);
  });

  it('applies nothing after it is cancelled, also while it waits out the gap', () => {
    const apply = vi.fn();
    const p = perFrame<number>(apply);
    p.push(1);
    p.cancel();
    drawFrame();
    expect(apply).not.toHaveBeenCalled();
    p.push(2);
    drawFrame();
    p.push(3);
    p.cancel();
    vi.advanceTimersByTime(GAP_MS * 2);
    drawFrame();
    expect(apply.mock.calls).toEqual([[2]]);
  });
});
