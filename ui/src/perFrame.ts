/**
 * Coalesces values that arrive faster than the screen draws: `push` keeps the
 * latest value and hands it to `apply` once, at the next animation frame. The
 * scan sends its progress per photo, and a render per event would spend the
 * web process's time beside the scan that it reports on.
 */
export function perFrame<T>(apply: (value: T) => void): { push: (value: T) => void; cancel: () => void } {
  let latest: { value: T } | null = null;
  let frame = 0;
  return {
    push(value) {
      latest = { value };
      if (frame !== 0) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        const next = latest;
        latest = null;
        if (next) apply(next.value);
      });
    },
    cancel() {
      if (frame !== 0) cancelAnimationFrame(frame);
      frame = 0;
      latest = null;
    },
  };
}
