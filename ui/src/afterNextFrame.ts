import { useEffect, useState } from 'react';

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

/**
 * `on`, except that turning true takes effect only once the frame that shows
 * the change has been drawn; turning false takes effect at once.
 */
export function useOnceDrawn(on: boolean): boolean {
  const [drawn, setDrawn] = useState(on);
  useEffect(() => {
    if (!on) {
      setDrawn(false);
      return;
    }
    return afterNextFrame(() => setDrawn(true));
  }, [on]);
  return on && drawn;
}
