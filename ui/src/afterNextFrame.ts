/** Calls `fn` once the frame being prepared has been drawn; returns a cancel. */
export function afterNextFrame(fn: () => void): () => void {
  let second = 0;
  // A callback of the next frame runs before that frame is drawn; one of the
  // frame after runs once it has been.
  const first = requestAnimationFrame(() => {
    second = requestAnimationFrame(fn);
  });
  return () => {
    cancelAnimationFrame(first);
    cancelAnimationFrame(second);
  };
}
