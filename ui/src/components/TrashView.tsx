import { memo, useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import { Picture } from './Picture';
import { WHOLE_CARD_PHOTOS, WindowedGrid, useWindowedList } from './windowing';
import { formatBytes, formatDateTime } from '../format';
import type { TrashBatch } from '../types';

interface Props {
  batches: TrashBatch[];
  onRestore: (batchId: string) => void;
  onEmpty: () => void;
  onBack: () => void;
}

// A trash of a thousand small batches is one windowed list of batches, as the
// duplicates tab is of groups: only the batches near the view are on the page.

// A first guess at a batch card's height before it has been on the page: its
// head and frame, and rows of cells as wide as the style sheet makes them
// (at least 11rem, gaps of 0.7rem, in a view at most 62rem wide).
const BATCH_CHROME = 100;
const CELL_MIN = 176;
const CELL_GAP = 11;
const VIEW_MAX = 992;
const VIEW_INSET = 80;
function guessHeight(photos: number): number {
  const inner = Math.max(CELL_MIN, Math.min(window.innerWidth, VIEW_MAX) - VIEW_INSET);
  const columns = Math.max(1, Math.floor((inner + CELL_GAP) / (CELL_MIN + CELL_GAP)));
  const cell = (inner - (columns - 1) * CELL_GAP) / columns;
  return BATCH_CHROME + Math.ceil(photos / columns) * (cell * 0.75 + CELL_GAP);
}

export function TrashView({ batches, onRestore, onEmpty, onBack }: Props) {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const count = batches.reduce((n, b) => n + b.photos.length, 0);
  const bytes = batches.reduce((n, b) => n + b.bytes, 0);
  const estimateSize = useCallback((index: number) => guessHeight(batches[index]?.photos.length ?? 0), [batches]);
  const getItemKey = useCallback((index: number) => batches[index].batch_id, [batches]);
  const { anchor, measure, items } = useWindowedList({
    count: batches.length,
    pictures: count,
    estimateSize,
    pinned: -1,
    getItemKey,
  });
  return (
    <main className="results">
      <div className="summary">
        <span className="text">
          {count > 0 ? t('trash.summary', { count, size: formatBytes(bytes, language) }) : t('trash.empty')}
        </span>
        <span className="spacer" />
        {count > 0 && (
          <button type="button" className="btn-danger" onClick={onEmpty}>
            {t('trash.emptyAction')}
          </button>
        )}
        <button type="button" className="btn-ghost" onClick={onBack}>
          {t('trash.back')}
        </button>
      </div>
      {count === 0 ? (
        <div className="empty">
          <h3>{t('trash.empty')}</h3>
          <p>{t('trash.emptyBody2')}</p>
        </div>
      ) : (
        <>
          <div ref={anchor} className="list-anchor" aria-hidden="true" />
          {items((index) => {
            const batch = batches[index];
            return (
              <BatchCard
                key={batch.batch_id}
                batch={batch}
                index={index}
                t={t}
                language={language}
                measure={measure}
                onRestore={onRestore}
              />
            );
          })}
        </>
      )}
    </main>
  );
}

interface BatchProps {
  batch: TrashBatch;
  index: number;
  t: TFunction;
  language: string;
  /** Tells the windowed list the card's height. */
  measure: (el: HTMLElement | null) => void;
  onRestore: (batchId: string) => void;
}

// Memoised: a scroll step that brings a batch onto the page renders only that batch.
const BatchCard = memo(function BatchCard({ batch, index, t, language, measure, onRestore }: BatchProps) {
  const cell = (i: number) => {
    const photo = batch.photos[i];
    return (
      <div className="cell" key={photo.stored_path} title={photo.original}>
        <Picture path={photo.preview} name={photo.name} />
        <span className="score mono">{photo.name}</span>
      </div>
    );
  };
  return (
    <section className="group-card" data-index={index} ref={measure}>
      <div className="batch-head">
        <p className="group-label">
          {formatDateTime(batch.when, language)} · {t('trash.batchCount', { count: batch.photos.length })} ·{' '}
          {formatBytes(batch.bytes, language)}
        </p>
        <button type="button" className="btn-ghost" onClick={() => onRestore(batch.batch_id)}>
          {t('trash.restore')}
        </button>
      </div>
      {batch.photos.length > WHOLE_CARD_PHOTOS ? (
        <WindowedGrid
          className="blur-grid"
          count={batch.photos.length}
          renderCell={cell}
          whole={WHOLE_CARD_PHOTOS}
          inList
        />
      ) : (
        <div className="blur-grid">{batch.photos.map((_, i) => cell(i))}</div>
      )}
    </section>
  );
});
