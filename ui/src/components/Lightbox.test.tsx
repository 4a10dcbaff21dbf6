import { act, fireEvent, render, screen } from '@testing-library/react';
import '../i18n';
import { Lightbox } from './Lightbox';
import { fakeShell } from '../test/fakeShell';
import { photo } from '../testing/fixtures';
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

function loaded(layout: number, natural: number) {
  Object.defineProperty(img(), 'offsetWidth', { configurable: true, value: layout });
  Object.defineProperty(img(), 'naturalWidth', { configurable: true, value: natural });
  fireEvent.load(img());
}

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

it('goes to actual pixels and back by the level button, measured from the loaded image', async () => {
  open();
  await flush();
  const button = screen.getByRole('button', { name: /%$/ });
  loaded(1000, 4000);
  expect(level()).toBe('25 %');
  expect(button).toHaveAttribute('title', 'Actual pixels');
  fireEvent.click(button);
  expect(transform()).toBe('translate(0px, 0px) scale(4)');
  expect(level()).toBe('100 %');
  expect(button).toHaveAttribute('title', 'Fit to window');
  fireEvent.click(button);
  loaded(1000, 12000);
  fireEvent.click(button);
  expect(transform()).toBe('translate(0px, 0px) scale(8)');
  expect(level()).toBe('67 %');
});

it('zooms by the wheel about the pointer, without scrolling the page', async () => {
  open();
  await flush();
  stage().getBoundingClientRect = () => ({ left: 0, top: 0, width: 1000, height: 800, right: 1000, bottom: 800, x: 0, y: 0, toJSON: () => ({}) });
  const wheel = (deltaY: number) => {
    const e = new WheelEvent('wheel', { deltaY, clientX: 600, clientY: 400, bubbles: true, cancelable: true });
    act(() => void stage().dispatchEvent(e));
    return e.defaultPrevented;
  };
  expect(wheel(100)).toBe(true);
  expect(transform()).toBe('translate(0px, 0px) scale(1)');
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

it('upgrades to the detail preview, ignores its failure, and drops a reply for a photo no longer shown', async () => {
  const first = fakeShell.defer('detail_preview');
  const { rerender } = open();
  await flush();
  expect(fakeShell.callsOf('detail_preview')).toEqual([{ path: '/photos/img0.jpg' }]);
  expect(img()).toHaveAttribute('src', asset('/photos/img0.jpg'));
  expect(img()).toHaveAttribute('decoding', 'async');

  fakeShell.fail('detail_preview', 'no embedded rendition');
  rerender({ index: 1 });
  await flush();
  first.resolve('/cache/full0.jpg');
  await flush();
  expect(img()).toHaveAttribute('src', asset('/cache/p1.jpg'));

  fakeShell.answer('detail_preview', '/cache/full2.jpg');
  rerender({ index: 2 });
  await flush();
  expect(img()).toHaveAttribute('src', asset('/cache/full2.jpg'));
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
  try {
    at(600);
    const r = render(<Lightbox photos={three} index={0} onIndex={vi.fn()} onClose={vi.fn()} isKept={false} />);
    await flush();
    expect(document.documentElement).toHaveClass('viewer-open');
    // Anything that still moved the page is undone on closing.
    at(683);
    r.unmount();
    expect(document.documentElement).not.toHaveClass('viewer-open');
    expect(scrollTo).toHaveBeenCalledWith(0, 600);
  } finally {
    at(0);
    scrollTo.mockRestore();
  }
});
