import { LATEST_MS, perFrame } from './perFrame';

describe('perFrame', () => {
  let frames: FrameRequestCallback[];
  beforeEach(() => {
    frames = [];
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
    vi.stubGlobal('cancelAnimationFrame', (id: number) => {
      frames[id - 1] = () => {};
    });
  });
  afterEach(() => vi.unstubAllGlobals());
  const drawFrame = () => {
    const due = frames;
    frames = [];
    for (const cb of due) cb(0);
  };

  it('applies only the latest of the values pushed within one frame, once', () => {
    const apply = vi.fn();
    const p = perFrame<number>(apply);
    p.push(1);
    p.push(2);
    p.push(3);
    expect(apply).not.toHaveBeenCalled();
    expect(frames).toHaveLength(1);
    drawFrame();
    expect(apply.mock.calls).toEqual([[3]]);
    drawFrame();
    expect(apply).toHaveBeenCalledTimes(1);
    p.push(4);
    drawFrame();
    expect(apply.mock.calls).toEqual([[3], [4]]);
  });

  it('hands the value over after a while when no frame comes', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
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
    } finally {
      vi.useRealTimers();
    }
  });

  it('applies nothing after it is cancelled', () => {
    const apply = vi.fn();
    const p = perFrame<number>(apply);
    p.push(1);
    p.cancel();
    drawFrame();
    expect(apply).not.toHaveBeenCalled();
  });
});
