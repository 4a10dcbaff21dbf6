// Page timings for the benches, measured in frames as the user sees them.

/**
 * In the page: runs `action` (a function body, its arguments as `args`) and
 * resolves with the time until the second animation frame after it, the frame
 * that shows its outcome.
 */
export const timedFrame = (t, action, ...args) =>
  t.browser.executeAsync(
    (body, args, done) => {
      const act = new Function('...args', body);
      const t0 = performance.now();
      act(...args);
      requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
    },
    action,
    args,
  );
