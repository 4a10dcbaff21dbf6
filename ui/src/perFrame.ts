/**
 * Coalesces values that arrive faster than the screen draws: `push` keeps the
 * latest value and hands it to `apply` once, at the next animation frame. The
 * scan sends its progress per photo, and a render per event would spend the
 * web process's time beside the scan that it reports on. A busy web process
 * may hold its frames back for long; then a timer hands the value over, so
 * that progress still shows while the frames wait.
 */
export const LATEST_MS = 100;

export function perFrame<T>(apply: (value: T) => void): { push: (value: T) => void; cancel: () => void } {
  let latest: { value: T } | null = null;
  let frame = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const stop = () => {
    if (frame !== 0) cancelAnimationFrame(frame);
    clearTimeout(timer);
    frame = 0;
    timer = undefined;
  };
  const flush = () => {
    stop();
    const next = latest;
    latest = null;
    if (next) apply(next.value);
  };
  return {
    push(value) {
      latest = { value };
      if (frame !== 0) return;
      frame = requestAnimationFrame(flush);
      timer = setTimeout(flush, LATEST_MS);
    },
    cancel() {
      stop();
      latest = null;
    },
  };
}
