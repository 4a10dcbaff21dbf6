import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { formatBytes } from '../format';
import type { Photo } from '../types';
import { Overlay } from './Overlay';
import { Picture } from './Picture';
import { useModal } from './useModal';
import { WindowedGrid } from './windowing';

// A review cell is a thumbnail with two lines under it: about as tall as it is wide.
const REVIEW_CELL_ASPECT = 0.8;

interface Props {
  photos: Photo[];
  onCancel: () => void;
  onConfirm: (paths: string[]) => void;
}

/** The review before a move: every photo of the batch to be, each of which can be pulled out. */
export function ConfirmMoveModal({ photos, onCancel, onConfirm }: Props) {
  const { t, i18n } = useTranslation();
  const [excluded, setExcluded] = useState<ReadonlySet<string>>(() => new Set());
  const cancel = useModal(onCancel);

  const included = photos.filter((p) => !excluded.has(p.path));
  const count = included.length;
  const size = formatBytes(
    included.reduce((n, p) => n + p.size, 0),
    i18n.language,
  );
  const toggle = (path: string) =>
    setExcluded((prev) => {
      const next = new Set(prev);
      if (!next.delete(path)) next.add(path);
      return next;
    });

  return (
    <Overlay className="modal modal-wide" label={t('confirm.title', { count })} onDismiss={onCancel}>
      <h2>{t('confirm.title', { count })}</h2>
      <p className="modal-sub">{t('confirm.body', { count, size })}</p>
      <WindowedGrid
        className="review-grid"
        count={photos.length}
        scrollsItself
        aspect={REVIEW_CELL_ASPECT}
        renderCell={(i) => {
          const photo = photos[i];
          const out = excluded.has(photo.path);
          return (
            <button
              type="button"
              key={photo.path}
              className={out ? 'review-cell excluded' : 'review-cell'}
              title={photo.path}
              aria-pressed={!out}
              onClick={() => toggle(photo.path)}
            >
              <span className="review-thumb">
                <Picture path={photo.preview} name={photo.name} />
                <span className="review-mark">{out ? '↺' : '✕'}</span>
              </span>
              <span className="review-name mono">{photo.name}</span>
              <span className="review-size mono">{formatBytes(photo.size, i18n.language)}</span>
            </button>
          );
        }}
      />
      <p className="modal-hint">
        {excluded.size > 0 ? t('confirm.restoreHint', { count: excluded.size }) : t('confirm.excludeHint')}
      </p>
      <div className="modal-actions">
        <button type="button" className="btn-ghost" ref={cancel} onClick={onCancel}>
          {t('confirm.cancel')}
        </button>
        <button
          type="button"
          className="btn-danger"
          disabled={count === 0}
          onClick={() => onConfirm(included.map((p) => p.path))}
        >
          {t('confirm.confirm', { count })}
        </button>
      </div>
    </Overlay>
  );
}
