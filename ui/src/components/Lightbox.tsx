import { useCallback, useEffect, useRef, useState, type MouseEvent, type PointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { cardSrc } from '../shell';
import { formatBytes, formatTakenDate, photoDimensions } from '../format';
import { roundHalfUp } from '../blur';
import {
  DOUBLE_CLICK_FACTOR,
  FIT,
  MAX_ZOOM,
  ZOOM_OUT_STEP,
  ZOOM_STEP,
  stepIndex,
  toggleActual,
  wheelFactor,
  zoomBy,
  zoomLevel,
  type Measured,
  type Point,
  type View,
} from '../zoom';
import type { Photo } from '../types';
import { useFocusTrap } from './useFocusTrap';
import { afterNextFrame } from '../afterNextFrame';
import { FullPictures, pictureKey } from './fullPictures';
import { fitInto, useContentBox, type Size } from './stageFit';

/** The full picture of one photo, decoded. */
interface Full {
  key: string;
  url: string;
}

interface Props {
  photos: Photo[];
  index: number;
  onIndex: (index: number) => void;
  onClose: () => void;
  onKeep?: (index: number) => void;
  isKept: boolean;
}

/** One photo of a list over the whole window, with zoom, pan and stepping. */
export function Lightbox({ photos, index, onIndex, onClose, onKeep, isKept }: Props) {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const photo = photos[index];
  const several = photos.length > 1;

  const [view, setView] = useState<View>(FIT);
  const key = pictureKey(photo);
  const pictures = useRef<FullPictures | null>(null);
  if (pictures.current === null) pictures.current = new FullPictures();
  // The stage shows the photo's full picture once it is decoded (at once when
  // it was fetched ahead); before that its card-size picture, which the grid
  // has just drawn and the web view holds.
  const [decoded, setDecoded] = useState<Full | null>(null);
  const full = decoded !== null && decoded.key === key ? decoded.url : pictures.current.ready(photo);
  const source = full ?? cardSrc(photo.preview);
  // The full picture's own size, read once it is on the page (turned by its
  // orientation as it is drawn); until then the photo's size as the scan read it.
  const [natural, setNatural] = useState<(Size & { key: string }) | null>(null);
  // The source that failed to load, if any: it is hidden rather than shown as a broken image.
  const [failed, setFailed] = useState<string | null>(null);
  const anchor = useRef<Point | null>(null);
  const stage = useRef<HTMLDivElement>(null);
  const box = useContentBox(stage);
  // The viewer itself takes the focus, not one of its buttons: Enter and Space
  // right after opening then press nothing.
  const root = useRef<HTMLDivElement>(null);
  useFocusTrap(root);
  const zoomed = view.scale > 1;
  // The viewer's picture lets go of its file as it closes, as a grid picture does.
  const letGo = useCallback((el: HTMLImageElement | null) => {
    if (el) return () => el.removeAttribute('src');
  }, []);

  // Handlers registered once read the latest props through this.
  const latest = useRef({ index, several, length: photos.length, onIndex, onClose });
  useEffect(() => {
    latest.current = { index, several, length: photos.length, onIndex, onClose };
  });

  // The viewer covers the page, which must neither scroll beneath it (wheel,
  // arrows, page keys) nor come back at another place when it closes.
  useEffect(() => {
    const root = document.documentElement;
    const { scrollX, scrollY } = window;
    // Once the viewer is drawn: restyling the page would hold back its first frame.
    const cancel = afterNextFrame(() => root.classList.add('viewer-open'));
    return () => {
      cancel();
      root.classList.remove('viewer-open');
      if (window.scrollX !== scrollX || window.scrollY !== scrollY) window.scrollTo(scrollX, scrollY);
    };
  }, []);

  // Each change of photo shows it at fit, on its card-size picture unless its
  // full picture is held already; the full picture (the detail preview, else
  // the preview) replaces it once decoded. A picture that arrives for a photo no
  // longer shown is dropped; the neighbours' are fetched ahead.
  const length = photos.length;
  const prev = photos[stepIndex(index, -1, length)];
  const next = photos[stepIndex(index, 1, length)];
  const neighbourKeys = `${pictureKey(prev)}\n${pictureKey(next)}`;
  // Runs again only for another photo or other neighbours; the photos of the
  // render that changed them are the ones it needs.
  useEffect(() => {
    setView(FIT);
    let current = true;
    // Once the card-size picture is drawn: a camera file arriving meanwhile
    // would hold back the viewer's first frame.
    const cancel = afterNextFrame(() =>
      pictures.current!.show(photo, [next, prev]).then(
        (url) => {
          if (current) setDecoded({ key, url });
        },
        () => {},
      ),
    );
    return () => {
      current = false;
      cancel();
    };
  }, [key, neighbourKeys]);
  useEffect(() => {
    const held = pictures.current!;
    return () => held.clear();
  }, []);

  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      const l = latest.current;
      switch (e.key) {
        case 'Escape':
          l.onClose();
          break;
        case 'ArrowRight':
        case 'ArrowLeft':
          if (l.several) l.onIndex(stepIndex(l.index, e.key === 'ArrowRight' ? 1 : -1, l.length));
          break;
        case '+':
        case '=':
          setView((v) => zoomBy(v, ZOOM_STEP));
          break;
        case '-':
          setView((v) => zoomBy(v, ZOOM_OUT_STEP));
          break;
        case '0':
          setView(FIT);
          break;
      }
    };
    window.addEventListener('keydown', key);
    return () => window.removeEventListener('keydown', key);
  }, []);

  // React's own wheel listeners are passive; this one must be able to stop the
  // page from scrolling. Over the stage a notch zooms; over the bar and the meta
  // line it does nothing, from the first render on: the class that stops the
  // page beneath from scrolling waits for the viewer's first frame, which a
  // slow machine can take a while to draw.
  useEffect(() => {
    const el = root.current!;
    const wheel = (e: WheelEvent) => {
      e.preventDefault();
      const at = stage.current;
      if (!at || !at.contains(e.target as Node)) return;
      const box = at.getBoundingClientRect();
      const point = { x: e.clientX, y: e.clientY };
      setView((v) => zoomBy(v, wheelFactor(e.deltaY), { point, box }));
    };
    el.addEventListener('wheel', wheel, { passive: false });
    return () => el.removeEventListener('wheel', wheel);
  }, []);

  const step = (by: number) => onIndex(stepIndex(index, by, photos.length));

  const doubleClick = (e: MouseEvent) => {
    if (zoomed) {
      setView(FIT);
      return;
    }
    const box = stage.current!.getBoundingClientRect();
    setView((v) => zoomBy(v, DOUBLE_CLICK_FACTOR, { point: { x: e.clientX, y: e.clientY }, box }));
  };

  const pointerDown = (e: PointerEvent) => {
    if (!zoomed) return;
    anchor.current = { x: e.clientX - view.pan.x, y: e.clientY - view.pan.y };
    (e.target as Element).setPointerCapture?.(e.pointerId);
  };
  const pointerMove = (e: PointerEvent) => {
    const a = anchor.current;
    if (a) setView((v) => ({ scale: v.scale, pan: { x: e.clientX - a.x, y: e.clientY - a.y } }));
  };
  const pointerUp = () => {
    anchor.current = null;
  };

  const size: Size | null =
    natural !== null && natural.key === key
      ? natural
      : photo.width > 0 && photo.height > 0
        ? { width: photo.width, height: photo.height }
        : null;
  const fitted = size !== null && box !== null && box.width > 0 && box.height > 0 ? fitInto(size, box) : null;
  const measured: Measured = fitted !== null && size !== null ? { layout: fitted.width, natural: size.width } : { layout: 0, natural: 0 };
  const level = zoomLevel(view.scale, measured);
  const dims = photoDimensions(photo);
  const date = formatTakenDate(photo.taken, language);

  return (
    <div ref={root} className="lightbox" role="dialog" aria-modal="true" aria-label={photo.name} tabIndex={-1}>
      <div className="lightbox-bar">
        <span className="lightbox-name mono">{photo.name}</span>
        {several && (
          <span className="lightbox-counter mono">
            {index + 1} / {photos.length}
          </span>
        )}
        <span className="spacer" />
        <div className="zoom-group">
          <button
            type="button"
            aria-label={t('viewer.zoomOut')}
            title={t('viewer.zoomOut')}
            disabled={!zoomed}
            onClick={() => setView((v) => zoomBy(v, ZOOM_OUT_STEP))}
          >
            −
          </button>
          <button
            type="button"
            className="zoom-level mono"
            title={view.scale === 1 ? t('viewer.actual') : t('viewer.fit')}
            onClick={() => setView((v) => toggleActual(v, measured))}
          >
            {level} %
          </button>
          <button
            type="button"
            aria-label={t('viewer.zoomIn')}
            title={t('viewer.zoomIn')}
            disabled={view.scale >= MAX_ZOOM}
            onClick={() => setView((v) => zoomBy(v, ZOOM_STEP))}
          >
            +
          </button>
        </div>
        {onKeep && (
          <button
            type="button"
            className={isKept ? 'lightbox-keep on' : 'lightbox-keep'}
            disabled={isKept}
            onClick={() => onKeep(index)}
          >
            {isKept ? t('group.kept') : t('viewer.keep')}
          </button>
        )}
        <button type="button" className="lightbox-close" aria-label={t('viewer.close')} title={t('viewer.close')} onClick={onClose}>
          ✕
        </button>
      </div>
      <div
        ref={stage}
        className={zoomed ? 'lightbox-stage zoomed' : 'lightbox-stage'}
        onClick={(e) => {
          if (e.target === e.currentTarget && !zoomed) onClose();
        }}
        onDoubleClick={doubleClick}
        onPointerDown={pointerDown}
        onPointerMove={pointerMove}
        onPointerUp={pointerUp}
      >
        {several && !zoomed && (
          <NavButton side="prev" label={t('viewer.previous')} onStep={() => step(-1)} />
        )}
        <img
          src={source}
          alt={photo.name}
          className={failed === source ? 'failed' : undefined}
          draggable={false}
          decoding="async"
          ref={letGo}
          style={{
            transform: `translate(${view.pan.x}px, ${view.pan.y}px) scale(${view.scale})`,
            transformOrigin: 'center',
            ...(fitted !== null ? { width: fitted.width, height: fitted.height } : {}),
          }}
          onError={() => setFailed(source)}
          onLoad={(e) => {
            const img = e.currentTarget;
            if (full !== null && img.naturalWidth > 0 && img.naturalHeight > 0) {
              setNatural({ key, width: img.naturalWidth, height: img.naturalHeight });
            }
          }}
        />
        {several && !zoomed && (
          <NavButton side="next" label={t('viewer.next')} onStep={() => step(1)} />
        )}
      </div>
      <p className="lightbox-meta mono">
        {dims !== '' && <span>{dims}</span>}
        <span>{formatBytes(photo.size, language)}</span>
        {date !== '' && <span>{date}</span>}
        {photo.blur !== null && (
          <span>
            {t('viewer.sharpness')} {roundHalfUp(photo.blur)}
          </span>
        )}
        <span className="hint">{t('viewer.zoomHint')}</span>
      </p>
    </div>
  );
}

// The stage's previous and next buttons keep their clicks, and double-clicks
// (two quick steps), from reaching the stage, which would close or zoom.
function NavButton({ side, label, onStep }: { side: 'prev' | 'next'; label: string; onStep: () => void }) {
  return (
    <button
      type="button"
      className={`lightbox-nav ${side}`}
      aria-label={label}
      onClick={(e) => {
        e.stopPropagation();
        onStep();
      }}
      onDoubleClick={(e) => e.stopPropagation()}
    >
      {side === 'prev' ? '‹' : '›'}
    </button>
  );
}
