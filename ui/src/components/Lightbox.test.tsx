import { act, fireEvent, render, screen } from '@testing-library/react';
import '../i18n';
import { Lightbox } from './Lightbox';
import { fakeShell } from '../test/fakeShell';
import { photo } from '../testing/fixtures';
import { stubDecode } from '../testing/decode';
import { stubFrames } from '../testing/frames';
import type { Photo } from '../types';

vi.mock('../shell', () => import('../test/fakeShell'));

// jsdom has no pointer events and no pointer capture.
class FakePointerEvent extends MouseEvent {
  pointerId: number;
  constructor(type: string, init: PointerEventInit = {}) {
    super(type, init);
    this.pointerId = init.pointerId ?? 0;
  }
}
beforeAll(() => {
  (window as unknown as { PointerEvent: unknown }).PointerEvent = FakePointerEvent;
});

const asset = (path: string) => 'asset://localhost/' + encodeURIComponent(path);
const card = (path: string) => asset(path) + '?card';
const three = [photo(0, { kind: 'CR2', blur: 12.6 }), photo(1, { preview: '/cache/p1.jpg' }), photo(2)];

function open(photos: Photo[] = three, over: Partial<Parameters<typeof Lightbox>[0]> = {}) {
  const props = { photos, index: 0, onIndex: vi.fn(), onClose: vi.fn(), isKept: false, ...over };
  const r = render(<Lightbox {...props} />);
  return { props, rerender: (o: Partial<typeof props>) => r.rerender(<Lightbox {...props} {...o} />) };
}

const img = () => screen.getByRole('dialog').querySelector('.lightbox-stage img') as HTMLImageElement;
const stage = () => screen.getByRole('dialog').querySelector('.lightbox-stage') as HTMLElement;
const transform = () => img().style.transform;
const level = () => screen.getByRole('dialog').querySelector('.zoom-level')!.textContent;
const flush = () => act(async () => {});


it('shows one photo without counter or navigation, and the arrows do nothing', async () => {
  const { props } = open([photo(5, { taken: 0, blur: null })]);
  await flush();
  expect(screen.queryByText(/\//)).toBeNull();
  expect(screen.queryByRole('button', { name: 'Next' })).toBeNull();
  fireEvent.keyDown(window, { key: 'ArrowRight' });
  expect(props.onIndex).not.toHaveBeenCalled();
  expect(document.querySelector('.lightbox-meta')!.textContent).toBe('4000 × 30006 kBscroll or double-click to zoom, drag to pan');
});

it('steps with wrap-around by buttons and keys, and closes by Escape and the close button', async () => {
  const { props } = open(three, { index: 2 });
  await flush();
  expect(screen.getByText('3 / 3')).toHaveClass('lightbox-counter');
  fireEvent.click(screen.getByRole('button', { name: 'Next' }));
  fireEvent.keyDown(window, { key: 'ArrowLeft' });
  expect(vi.mocked(props.onIndex).mock.calls).toEqual([[0], [1]]);
  expect(props.onClose).not.toHaveBeenCalled();
  fireEvent.keyDown(window, { key: 'Escape' });
  fireEvent.click(screen.getByRole('button', { name: 'Close' }));
  expect(props.onClose).toHaveBeenCalledTimes(2);
});

it('zooms by buttons and keys within 1 to 8 and shows the level', async () => {
  open();
  await flush();
  const zoomOut = screen.getByRole('button', { name: 'Zoom out' });
  const zoomIn = screen.getByRole('button', { name: 'Zoom in' });
  expect(level()).toBe('100 %');
  expect(zoomOut).toBeDisabled();
  fireEvent.keyDown(window, { key: '-' });
  expect(transform()).toBe('translate(0px, 0px) scale(1)');
  for (let i = 0; i < 6; i++) fireEvent.click(zoomIn);
  expect(zoomIn).toBeEnabled();
  fireEvent.keyDown(window, { key: '=' });
  expect(transform()).toBe('translate(0px, 0px) scale(8)');
  expect(zoomIn).toBeDisabled();
  expect(stage()).toHaveClass('zoomed');
  expect(screen.queryByRole('button', { name: 'Next' })).toBeNull();
  fireEvent.keyDown(window, { key: '0' });
  expect(transform()).toBe('translate(0px, 0px) scale(1)');
  fireEvent.keyDown(window, { key: '+' });
  fireEvent.click(zoomOut);
  expect(transform()).toBe('translate(0px, 0px) scale(1)');
});

it('zooms by the wheel about the pointer, without scrolling the page', async () => {
  open();
  await flush();
  stage().getBoundingClientRect = () => ({ left: 0, top: 0, width: 1000, height: 800, right: 1000, bottom: 800, x: 0, y: 0, toJSON: () => ({}) });
  const wheel = (deltaY: number, over: Element = stage()) => {
    const e = new WheelEvent('wheel', { deltaY, clientX: 600, clientY: 400, bubbles: true, cancelable: true });
    act(() => void over.dispatchEvent(e));
    return e.defaultPrevented;
  };
  expect(wheel(100)).toBe(true);
  expect(transform()).toBe('translate(0px, 0px) scale(1)');
  // Over the bar and the meta line a notch neither zooms nor scrolls the page.
  for (const over of [document.querySelector('.lightbox-bar')!, document.querySelector('.lightbox-meta')!]) {
    expect(wheel(-100, over)).toBe(true);
    expect(transform()).toBe('translate(0px, 0px) scale(1)');
  }
  wheel(-100);
  // Anchored 100 px right of the centre: pan = 100 - 100 × e^0.2.
  const s = Math.exp(0.2);
  expect(transform()).toBe(`translate(${100 - 100 * s}px, 0px) scale(${s})`);
});

it('double-click zooms 3× about the pointer and back; a click on the background closes only at fit', async () => {
  const { props } = open();
  await flush();
  stage().getBoundingClientRect = () => ({ left: 0, top: 0, width: 1000, height: 800, right: 1000, bottom: 800, x: 0, y: 0, toJSON: () => ({}) });
  fireEvent.doubleClick(img(), { clientX: 500, clientY: 500 });
  expect(transform()).toBe('translate(0px, -200px) scale(3)');
  fireEvent.click(stage());
  expect(props.onClose).not.toHaveBeenCalled();
  fireEvent.doubleClick(stage());
  expect(transform()).toBe('translate(0px, 0px) scale(1)');
  fireEvent.click(img());
  expect(props.onClose).not.toHaveBeenCalled();
  fireEvent.click(stage());
  expect(props.onClose).toHaveBeenCalledTimes(1);
});

it('drags the zoomed image with the pointer captured, without bounds', async () => {
  open();
  await flush();
  const capture = vi.fn();
  img().setPointerCapture = capture;
  fireEvent.pointerDown(img(), { clientX: 100, clientY: 100, pointerId: 7 });
  expect(capture).not.toHaveBeenCalled();
  fireEvent.keyDown(window, { key: '+' });
  fireEvent.pointerDown(img(), { clientX: 100, clientY: 100, pointerId: 7 });
  expect(capture).toHaveBeenCalledWith(7);
  fireEvent.pointerMove(img(), { clientX: 5100, clientY: -2900 });
  expect(transform()).toBe('translate(5000px, -3000px) scale(1.4)');
  fireEvent.pointerUp(img());
  fireEvent.pointerMove(img(), { clientX: 0, clientY: 0 });
  expect(transform()).toBe('translate(5000px, -3000px) scale(1.4)');
});

it('resets the zoom when the photo changes', async () => {
  const { rerender } = open();
  await flush();
  fireEvent.keyDown(window, { key: '+' });
  rerender({ index: 1 });
  await flush();
  expect(transform()).toBe('translate(0px, 0px) scale(1)');
});

it('offers keeping the shown photo only when opened from a group', async () => {
  const onKeep = vi.fn();
  const { rerender } = open(three, { index: 1, onKeep });
  await flush();
  fireEvent.click(screen.getByRole('button', { name: 'Keep this one' }));
  expect(onKeep).toHaveBeenCalledWith(1);
  rerender({ isKept: true });
  expect(screen.getByRole('button', { name: 'Kept' })).toHaveClass('lightbox-keep', 'on');
  expect(screen.getByRole('button', { name: 'Kept' })).toBeDisabled();
  expect(document.querySelector('.lightbox-meta')!.textContent).toContain('2 kB');
  rerender({ index: 0, onKeep: undefined, isKept: false });
  expect(screen.queryByRole('button', { name: /Keep|Kept/ })).toBeNull();
  expect(document.querySelector('.lightbox-meta')!.textContent).toContain('CR2');
  expect(document.querySelector('.lightbox-meta')!.textContent).toContain('sharpness 13');
});

it('keeps the page beneath from scrolling while shown, and at its place when closed', async () => {
  const scrollTo = vi.spyOn(window, 'scrollTo').mockImplementation(() => {});
  const at = (y: number) => Object.defineProperty(window, 'scrollY', { configurable: true, value: y });
  const frames = stubFrames();
  try {
    at(600);
    const r = render(<Lightbox photos={three} index={0} onIndex={vi.fn()} onClose={vi.fn()} isKept={false} />);
    // Once the viewer has been drawn.
    act(() => frames.draw(2));
    expect(document.documentElement).toHaveClass('viewer-open');
    // Anything that still moved the page is undone on closing.
    at(683);
    r.unmount();
    expect(document.documentElement).not.toHaveClass('viewer-open');
    expect(scrollTo).toHaveBeenCalledWith(0, 600);
  } finally {
    at(0);
    scrollTo.mockRestore();
    vi.unstubAllGlobals();
  }
});

// The stage's content box as the web view would lay it out; jsdom lays out nothing.
function stubStage(width: number, height: number) {
  const real = {
    clientWidth: Object.getOwnPropertyDescriptor(Element.prototype, 'clientWidth')!,
    clientHeight: Object.getOwnPropertyDescriptor(Element.prototype, 'clientHeight')!,
  };
  const on = (el: Element, v: number) => (el.classList.contains('lightbox-stage') ? v : 0);
  Object.defineProperty(Element.prototype, 'clientWidth', { configurable: true, get(this: Element) { return on(this, width); } });
  Object.defineProperty(Element.prototype, 'clientHeight', { configurable: true, get(this: Element) { return on(this, height); } });
  return () => {
    Object.defineProperty(Element.prototype, 'clientWidth', real.clientWidth);
    Object.defineProperty(Element.prototype, 'clientHeight', real.clientHeight);
  };
}

describe('the pictures of the viewer', () => {
  let decode: ReturnType<typeof stubDecode>;
  let restoreStage: () => void;
  let frames: ReturnType<typeof stubFrames>;
  beforeEach(() => {
    decode = stubDecode();
    restoreStage = stubStage(1000, 800);
    frames = stubFrames();
    // A photo that is not RAW or HEIF is its own detail preview.
    fakeShell.handle('detail_preview', (args) => args.path);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    decode.restore();
    restoreStage();
  });
  // The full picture is asked for once the viewer's first frame is drawn: here
  // the frames asked for are drawn whenever the page is let run.
  const flush = async () => {
    act(() => frames.draw(2));
    await act(async () => {});
  };

  const size = () => [img().style.width, img().style.height];
  // An image on the page that has loaded its file, with the size the file has.
  const loadedAs = (naturalWidth: number, naturalHeight: number) => {
    Object.defineProperty(img(), 'naturalWidth', { configurable: true, value: naturalWidth });
    Object.defineProperty(img(), 'naturalHeight', { configurable: true, value: naturalHeight });
    fireEvent.load(img());
  };
  const many = Array.from({ length: 6 }, (_, i) => photo(i));

  it('opens on the card-size picture of the preview at once, and shows the full picture only once it is decoded', async () => {
    const raw = photo(0, { path: '/p/a.CR2', preview: '/previews/a.jpg', kind: 'CR2' });
    const detail = fakeShell.defer('detail_preview');
    open([raw]);
    // The first paint already has a picture: the card that the grid has drawn.
    expect(img()).toHaveAttribute('src', card('/previews/a.jpg'));
    await flush();
    expect(fakeShell.callsOf('detail_preview')).toEqual([{ path: '/p/a.CR2' }]);
    detail.resolve('/previews/a-full.jpg');
    await flush();
    // Fetched, but not decoded: the card stays, nothing is blank in between.
    expect(decode.pending()).toEqual([asset('/previews/a-full.jpg')]);
    expect(img()).toHaveAttribute('src', card('/previews/a.jpg'));
    decode.finish(asset('/previews/a-full.jpg'));
    await flush();
    expect(img()).toHaveAttribute('src', asset('/previews/a-full.jpg'));
  });

  it.each<[string, (d: ReturnType<typeof fakeShell.defer>) => void]>([
    ['fails', (d) => d.reject('no embedded rendition')],
    ['is empty', (d) => d.resolve('')],
  ])('shows the preview as the full picture when the detail preview %s', async (_, settle) => {
    const raw = photo(0, { path: '/p/a.NEF', preview: '/previews/a.jpg', kind: 'NEF' });
    settle(fakeShell.defer('detail_preview'));
    open([raw]);
    await flush();
    decode.finish(asset('/previews/a.jpg'));
    await flush();
    expect(img()).toHaveAttribute('src', asset('/previews/a.jpg'));
  });

  it('keeps the card when the full picture cannot be decoded', async () => {
    open([photo(0)]);
    await flush();
    decode.fail(asset('/photos/img0.jpg'));
    await flush();
    expect(img()).toHaveAttribute('src', card('/photos/img0.jpg'));
    expect(decode.held()).toEqual([]);
  });

  it('drops a detail preview or a decode that arrives for a photo no longer shown', async () => {
    const first = fakeShell.defer('detail_preview');
    const { rerender } = open(many, { index: 0 });
    await flush();
    // Two steps on, photo 0 is no neighbour of the shown photo 2 any more.
    rerender({ index: 2 });
    await flush();
    first.resolve('/previews/late0.jpg');
    await flush();
    expect(decode.asked()).not.toContain(asset('/previews/late0.jpg'));
    expect(img()).toHaveAttribute('src', card('/photos/img2.jpg'));

    // Photo 2's picture is decoding when the viewer steps on by two again.
    rerender({ index: 4 });
    await flush();
    decode.finish(asset('/photos/img2.jpg'));
    await flush();
    expect(img()).toHaveAttribute('src', card('/photos/img4.jpg'));
    expect(decode.held()).not.toContain(asset('/photos/img2.jpg'));
  });

  it('fetches the neighbours\' files ahead once the shown photo is decoded, and a step to one only decodes it', async () => {
    const { rerender } = open(many, { index: 2 });
    await flush();
    expect(decode.pending()).toEqual([asset('/photos/img2.jpg')]);
    expect(decode.fetched()).toEqual([]);
    decode.finish(asset('/photos/img2.jpg'));
    await flush();
    // Fetched, not decoded: a camera photo's pixels are some 100 MB.
    expect(decode.pending()).toEqual([]);
    expect(decode.fetched()).toEqual([asset('/photos/img3.jpg'), asset('/photos/img1.jpg')]);
    rerender({ index: 3 });
    await flush();
    expect(img()).toHaveAttribute('src', card('/photos/img3.jpg'));
    expect(decode.pending()).toEqual([asset('/photos/img3.jpg')]);
    decode.finish(asset('/photos/img3.jpg'));
    await flush();
    expect(img()).toHaveAttribute('src', asset('/photos/img3.jpg'));
    // Not asked again: the file fetched ahead is the one decoded.
    expect(fakeShell.callsOf('detail_preview').filter((a) => a.path === '/photos/img3.jpg')).toHaveLength(1);
  });

  it('holds only the shown photo decoded and its neighbours\' files while stepping, and lets go of all on closing', async () => {
    decode.restore();
    decode = stubDecode({ atOnce: true });
    const r = render(<Lightbox photos={many} index={0} onIndex={vi.fn()} onClose={vi.fn()} isKept={false} />);
    const full = (i: number) => asset(`/photos/img${(i + many.length) % many.length}.jpg`);
    for (let step = 0; step <= 8; step++) {
      const at = step % many.length;
      r.rerender(<Lightbox photos={many} index={at} onIndex={vi.fn()} onClose={vi.fn()} isKept={false} />);
      await flush();
      expect(decode.held()).toEqual([full(at)]);
      expect(new Set(decode.fetched())).toEqual(new Set([full(at - 1), full(at + 1)]));
      expect(img()).toHaveAttribute('src', full(at));
    }
    const shown = img();
    r.unmount();
    expect(decode.held()).toEqual([]);
    expect(decode.fetched()).toEqual([]);
    expect(shown).not.toHaveAttribute('src');
  });

  it('lays the card out at the full picture’s fitted size, so that a zoom stays where it is when the full picture comes', async () => {
    // 4000 × 3000 fitted into 1000 × 800: 1000 × 750, a quarter of its pixels.
    open([photo(0)]);
    await flush();
    expect(img()).toHaveAttribute('src', card('/photos/img0.jpg'));
    expect(size()).toEqual(['1000px', '750px']);
    expect(level()).toBe('25 %');
    // The card's own size is no measure of the photo.
    loadedAs(400, 300);
    expect(level()).toBe('25 %');
    fireEvent.keyDown(window, { key: '+' });
    expect(level()).toBe('35 %');
    decode.finish(asset('/photos/img0.jpg'));
    await flush();
    expect(img()).toHaveAttribute('src', asset('/photos/img0.jpg'));
    loadedAs(4000, 3000);
    expect(transform()).toBe('translate(0px, 0px) scale(1.4)');
    expect(size()).toEqual(['1000px', '750px']);
    expect(level()).toBe('35 %');
  });

  it('goes to actual pixels and back by the level button, measured from the photo’s own size', async () => {
    const { rerender } = open([photo(0), photo(1, { width: 12000, height: 9000 })]);
    await flush();
    const button = screen.getByRole('button', { name: /%$/ });
    expect(level()).toBe('25 %');
    expect(button).toHaveAttribute('title', 'Actual pixels');
    fireEvent.click(button);
    expect(transform()).toBe('translate(0px, 0px) scale(4)');
    expect(level()).toBe('100 %');
    expect(button).toHaveAttribute('title', 'Fit to window');
    fireEvent.click(button);
    rerender({ index: 1 });
    await flush();
    fireEvent.click(button);
    expect(transform()).toBe('translate(0px, 0px) scale(8)');
    expect(level()).toBe('67 %');
  });

  it('takes the full picture’s own size once it is on the page, where the photo’s differs', async () => {
    // A RAW photo whose rendition is smaller than its sensor.
    open([photo(0, { path: '/p/a.NEF', preview: '/previews/a.jpg', kind: 'NEF' })]);
    await flush();
    expect(level()).toBe('25 %');
    decode.finish(asset('/p/a.NEF'));
    await flush();
    loadedAs(2000, 1500);
    expect(size()).toEqual(['1000px', '750px']);
    expect(level()).toBe('50 %');
  });

  it('shows a photo of unknown size at its full picture’s size once that is on the page', async () => {
    open([photo(0, { width: 0, height: 0 })]);
    await flush();
    expect(size()).toEqual(['', '']);
    expect(level()).toBe('100 %');
    decode.finish(asset('/photos/img0.jpg'));
    await flush();
    loadedAs(500, 1000);
    expect(size()).toEqual(['400px', '800px']);
    expect(level()).toBe('80 %');
  });
});
