import { useTranslation } from 'react-i18next';
import { Picture } from './Picture';
import { WindowedGrid } from './windowing';
import { formatBytes, formatDateTime } from '../format';
import type { TrashBatch } from '../types';

interface Props {
  batches: TrashBatch[];
  onRestore: (batchId: string) => void;
  onEmpty: () => void;
  onBack: () => void;
}

export function TrashView({ batches, onRestore, onEmpty, onBack }: Props) {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const count = batches.reduce((n, b) => n + b.photos.length, 0);
  const bytes = batches.reduce((n, b) => n + b.bytes, 0);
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
        batches.map((batch) => (
          <section className="group-card" key={batch.batch_id}>
            <div className="batch-head">
              <p className="group-label">
                {formatDateTime(batch.when, language)} · {t('trash.batchCount', { count: batch.photos.length })} ·{' '}
                {formatBytes(batch.bytes, language)}
              </p>
              <button type="button" className="btn-ghost" onClick={() => onRestore(batch.batch_id)}>
                {t('trash.restore')}
              </button>
            </div>
            <WindowedGrid
              className="blur-grid"
              count={batch.photos.length}
              renderCell={(i) => {
                const photo = batch.photos[i];
                return (
                  <div className="cell" key={photo.stored_path} title={photo.original}>
                    <Picture path={photo.preview} name={photo.name} />
                    <span className="score mono">{photo.name}</span>
                  </div>
                );
              }}
            />
          </section>
        ))
      )}
    </main>
  );
}
