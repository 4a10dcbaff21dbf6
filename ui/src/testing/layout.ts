import { cleanup } from '@testing-library/react';

// jsdom lays nothing out: every element measures 0, so a windowed list keeps
// all its items. This stand-in gives elements the sizes a test names, so that
// the list windows as it does in the web view.
interface Layout {
  /** The height of an element (by its class), or undefined for 0. */
  height: (el: Element) => number | undefined;
  /** The column tracks and row gap of a grid element, or undefined for none. */
  grid?: (el: Element) => { columns: number; width: number; gap: number } | undefined;
}

export function stubLayout({ height, grid }: Layout) {
  const realRect = Element.prototype.getBoundingClientRect;
  const realStyle = window.getComputedStyle;
  const realClient = Object.getOwnPropertyDescriptor(Element.prototype, 'clientHeight')!;
  Object.defineProperty(Element.prototype, 'clientHeight', {
    configurable: true,
    get(this: Element) {
      return height(this) ?? 0;
    },
  });
  Element.prototype.getBoundingClientRect = function (this: Element) {
    // Every element starts at the top of the document, which moves up as the window scrolls.
    const h = height(this) ?? 0;
    const top = -window.scrollY;
    return { x: 0, y: top, top, left: 0, width: 1000, height: h, right: 1000, bottom: top + h, toJSON: () => ({}) } as DOMRect;
  };
  vi.spyOn(window, 'getComputedStyle').mockImplementation((el: Element, pseudo?: string | null) => {
    const g = grid?.(el);
    const style = realStyle.call(window, el, pseudo);
    if (!g) return style;
    return new Proxy(style, {
      get(target, prop) {
        if (prop === 'gridTemplateColumns') return Array(g.columns).fill(`${g.width}px`).join(' ');
        if (prop === 'rowGap') return `${g.gap}px`;
        const value = Reflect.get(target, prop);
        return typeof value === 'function' ? value.bind(target) : value;
      },
    });
  });
  return () => {
    Element.prototype.getBoundingClientRect = realRect;
    Object.defineProperty(Element.prototype, 'clientHeight', realClient);
    vi.mocked(window.getComputedStyle).mockRestore();
  };
}

/** Scrolls the window as far as `y`, as the user would. */
export function scrollWindowTo(y: number) {
  Object.defineProperty(window, 'scrollY', { value: y, configurable: true });
  window.dispatchEvent(new Event('scroll'));
}

/**
 * For the tests of a describe block: every `.group-card` is `height` px high.
 * After each test the list goes off the page before the stand-in does: a list
 * left on it would lay every item out anew once the layout is gone, which is
 * slow on a busy machine.
 */
export function stubGroupCardHeights(height: number) {
  let restore: () => void;
  beforeEach(() => {
    restore = stubLayout({ height: (el) => (el.classList.contains('group-card') ? height : undefined) });
  });
  afterEach(() => {
    cleanup();
    restore();
    scrollWindowTo(0);
  });
}
