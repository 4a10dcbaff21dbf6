import { useCallback, useLayoutEffect, useState, type RefObject } from 'react';

export interface Size {
  width: number;
  height: number;
}

// The picture is laid out at the size its full picture takes fitted into the
// stage (never enlarged), whichever picture is shown: the card-size picture
// shown first fills the same box as the full picture that replaces it, so the
// swap moves nothing, and zoom and actual size work from the full size.
export function fitInto(picture: Size, box: Size): Size {
  const scale = Math.min(1, box.width / picture.width, box.height / picture.height);
  return { width: picture.width * scale, height: picture.height * scale };
}

/** The stage's content box, kept up to date as the window changes. */
export function useContentBox(stage: RefObject<HTMLDivElement | null>): Size | null {
  const [box, setBox] = useState<Size | null>(null);
  const read = useCallback(() => {
    const el = stage.current;
    if (!el) return;
    const style = getComputedStyle(el);
    const px = (v: string) => parseFloat(v) || 0;
    const width = el.clientWidth - px(style.paddingLeft) - px(style.paddingRight);
    const height = el.clientHeight - px(style.paddingTop) - px(style.paddingBottom);
    setBox((b) => (b && b.width === width && b.height === height ? b : { width, height }));
  }, [stage]);
  useLayoutEffect(() => {
    read();
    if (typeof ResizeObserver !== 'undefined' && stage.current) {
      const ro = new ResizeObserver(read);
      ro.observe(stage.current);
      return () => ro.disconnect();
    }
    window.addEventListener('resize', read);
    return () => window.removeEventListener('resize', read);
  }, [read, stage]);
  return box;
}
