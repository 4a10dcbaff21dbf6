/**
 * Coalesces values that arrive faster than they are worth drawing: `push`
 * keeps the latest value and hands it to `apply` once, at an animation frame,
 * and never sooner than `GAP_MS` after the value before it. The scan sends its
 * progress per photo, and every drawn value costs the web process a layout, a
 * paint and a composite of the window beside the scan that it reports on: ten
 * a second read as steady progress at a sixth of the cost of one per frame. A
 * busy web process may hold its frames back for long; then a timer hands the
 * value over, so that progress still shows while the frames wait.
 */
export const GAP_MS = 100;
export const LATEST_MS = 100;

export function perFrame<T>(apply: (value: T) => void): { push: (value: T) => void; cancel: () => void } {
  let latest: { value: T } | null = null;
  let frame = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let wait: ReturnType<typeof setTimeout> | undefined;
  // Far enough back that the first value is drawn at the first frame.
  let drawnAt = -Infinity;
  const stop = () => {
    if (frame !== 0) cancelAnimationFrame(frame);
    clearTimeout(timer);
    clearTimeout(wait);
    frame = 0;
    timer = undefined;
    wait = undefined;
  };
  const flush = () => {
    stop();
    const next = latest;
    latest = null;
    if (!next) return;
    drawnAt = Date.now();
    apply(next.value);
  };
  const atFrame = () => {
    wait = undefined;
    frame = requestAnimationFrame(flush);
    timer = setTimeout(flush, LATEST_MS);
  };
  return {
    push(value) {
      latest = { value };
      if (frame !== 0 || wait !== undefined) return;
      const early = drawnAt + GAP_MS - Date.now();
      if (early > 0) wait = setTimeout(atFrame, early);
      else atFrame();
    },
    cancel() {
      stop();
      latest = null;
    },
  };
}
