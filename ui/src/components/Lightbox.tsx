import { useEffect, useRef, useState, type MouseEvent, type PointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { convertFileSrc, invoke } from '../shell';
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
  const [source, setSource] = useState(() => convertFileSrc(photo.preview));
  const [measured, setMeasured] = useState<Measured>({ layout: 0, natural: 0 });
  // The source that failed to load, if any: it is hidden rather than shown as a broken image.
  const [failed, setFailed] = useState<string | null>(null);
  const anchor = useRef<Point | null>(null);
  const stage = useRef<HTMLDivElement>(null);
  // The viewer itself takes the focus, not one of its buttons: Enter and Space
  // right after opening then press nothing.
  const root = useRef<HTMLDivElement>(null);
  useFocusTrap(root);
  const zoomed = view.scale > 1;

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
    root.classList.add('viewer-open');
    return () => {
      root.classList.remove('viewer-open');
      if (window.scrollX !== scrollX || window.scrollY !== scrollY) window.scrollTo(scrollX, scrollY);
    };
  }, []);

  // Each change of photo shows its preview at fit, then asks for the detail
  // preview; a reply for a photo that is no longer shown is dropped.
  const { path, preview } = photo;
  useEffect(() => {
    setSource(convertFileSrc(preview));
    setView(FIT);
    let current = true;
    invoke<string>('detail_preview', { path }).then(
      (detail) => {
        if (current && typeof detail === 'string' && detail !== '') setSource(convertFileSrc(detail));
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [path, preview]);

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

  // React's own wheel listeners are passive; this one must be able to stop the page from scrolling.
  useEffect(() => {
    const el = stage.current!;
    const wheel = (e: WheelEvent) => {
      e.preventDefault();
      const box = el.getBoundingClientRect();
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
          style={{ transform: `translate(${view.pan.x}px, ${view.pan.y}px) scale(${view.scale})`, transformOrigin: 'center' }}
          onError={() => setFailed(source)}
          onLoad={(e) => {
            const img = e.currentTarget;
            setMeasured({ layout: img.offsetWidth, natural: img.naturalWidth });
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
