/**
 * Once the page has stopped scrolling, brings `find()`'s element back into
 * view if it lies wholly outside it, a few times at most. A smooth scroll to
 * a card aims at where the card was when it began; on its way through a
 * windowed list, items that come onto the page take their real heights and
 * the list moves the scroll position to keep what is in view in place, which
 * can end a smooth scroll where it stands. Returns the function that stops it.
 */
export const STILL_FRAMES = 4;
export const MAX_TRIES = 2;

/** How the cursor's card is scrolled into view, the first time and again. */
export const INTO_VIEW: ScrollIntoViewOptions = { block: 'nearest', behavior: 'smooth' };

export function keepInView(find: () => HTMLElement | null): () => void {
  let frame = 0;
  let lastY = window.scrollY;
  let still = 0;
  let tries = 0;
  const tick = () => {
    frame = 0;
    if (window.scrollY !== lastY) {
      lastY = window.scrollY;
      still = 0;
    } else if (++still >= STILL_FRAMES) {
      const el = find();
      if (!el) return;
      const r = el.getBoundingClientRect();
      if (r.bottom > 0 && r.top < window.innerHeight) return;
      if (tries++ >= MAX_TRIES) return;
      el.scrollIntoView?.(INTO_VIEW);
      still = 0;
    }
    frame = requestAnimationFrame(tick);
  };
  frame = requestAnimationFrame(tick);
  return () => {
    if (frame !== 0) cancelAnimationFrame(frame);
  };
}
