import { useTranslation } from 'react-i18next';
import { formatNumber } from '../format';
import type { ScanProgress } from '../types';

interface Props {
  progress: ScanProgress;
  onStop: () => void;
}

export function ScanningView({ progress, onStop }: Props) {
  const { t, i18n } = useTranslation();
  const { done, total, phase } = progress;
  const label = total === 0 ? 'scan.preparing' : phase === 1 ? 'scan.hashing' : 'scan.sharpness';
  return (
    <main className="scanning">
      <p className="label">{t(label)}</p>
      {total > 0 && (
        <p className="counter mono">
          {formatNumber(done, i18n.language)} / {formatNumber(total, i18n.language)}
        </p>
      )}
      <div className={total > 0 ? 'progress' : 'progress indeterminate'}>
        <i style={total > 0 ? { width: `${(done / total) * 100}%` } : undefined} />
      </div>
      <button type="button" className="btn-quiet" onClick={onStop}>
        {t('scan.cancel')}
      </button>
    </main>
  );
}
