// Animation frames that a test draws itself: requestAnimationFrame and
// cancelAnimationFrame stand in for the web view's, and `draw` runs the
// frames asked for so far, one after another, as the screen would.
export function stubFrames() {
  const frames = new Map<number, FrameRequestCallback>();
  let nextId = 1;
  vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => {
    frames.set(nextId, cb);
    return nextId++;
  });
  vi.stubGlobal('cancelAnimationFrame', (id: number) => frames.delete(id));
  return {
    /** How many frames are asked for and not yet drawn or cancelled. */
    pending: () => frames.size,
    draw(count = 1) {
      for (let i = 0; i < count; i++) {
        const due = [...frames.values()];
        frames.clear();
        for (const cb of due) cb(0);
      }
    },
  };
}
