import { useEffect, useRef, useState } from 'react';

// Long lists are put on the page in steps as they scroll towards their end, so
// that a result of tens of thousands of photos shows at once and a change near
// its start does not lay out every item. Returns how many items to render (at
// least `minimum`) and the element to place after them, which asks for the next
// step when it comes near the viewport. Without IntersectionObserver everything
// is rendered.
export function useGrowingList(total: number, first: number, more: number, minimum = 0) {
  const [shown, setShown] = useState(() => (typeof IntersectionObserver === 'undefined' ? Infinity : first));
  const sentinel = useRef<HTMLDivElement>(null);
  const limit = Math.min(total, Math.max(shown, minimum));
  const hasMore = limit < total;
  useEffect(() => {
    const el = sentinel.current;
    if (!hasMore || !el) return;
    // A new observer per step reports at once whether the end is still near.
    const io = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) setShown((n) => Math.max(n, limit) + more);
      },
      { rootMargin: '2000px 0px' },
    );
    io.observe(el);
    return () => io.disconnect();
  }, [hasMore, limit, more]);
  return { limit, sentinel: hasMore ? <div ref={sentinel} className="list-more" aria-hidden="true" /> : null };
}
