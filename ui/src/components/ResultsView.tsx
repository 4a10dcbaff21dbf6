import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { formatBytes } from '../format';
import type { PageError } from '../pageError';
import type { ScanResult } from '../types';

export type Tab = 'duplicates' | 'blur';

export interface Count {
  done: number;
  total: number;
}

interface Props {
  result: ScanResult;
  tab: Tab;
  blurryCount: number;
  offlineCount: number;
  offlineBytes: number;
  downloadProgress: Count | null;
  stalled: Count | null;
  error: PageError | null;
  onBack: () => void;
  onDownload: () => void;
  onTab: (tab: Tab) => void;
  /** The open tab. */
  children: ReactNode;
}

export function ResultsView(props: Props) {
  const { result, tab, blurryCount, offlineCount, offlineBytes, downloadProgress, stalled, error } = props;
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const groups = result.groups.length;
  return (
    <main className="results">
      <div className="summary">
        <span className="text">
          {groups > 0
            ? t('results.summary', { count: groups, size: formatBytes(result.reclaimable_bytes, language) })
            : t('results.noneTitle')}
        </span>
        <span className="spacer" />
        <button type="button" className="btn-ghost" onClick={props.onBack}>
          {t('actions.back')}
        </button>
      </div>
      {offlineCount > 0 && (
        <div className="notice">
          {downloadProgress !== null ? (
            <span>
              {t('scan.downloading')}{' '}
              <span className="mono">
                {downloadProgress.done} / {downloadProgress.total}
              </span>
            </span>
          ) : (
            <>
              <span>{t('scan.offlineAsk', { count: offlineCount, size: formatBytes(offlineBytes, language) })}</span>
              <button type="button" className="btn-ghost" onClick={props.onDownload}>
                {t('scan.download')}
              </button>
            </>
          )}
        </div>
      )}
      {stalled !== null && <p className="notice">{t('scan.stalled', { done: stalled.done, total: stalled.total })}</p>}
      <nav className="tabs">
        <button type="button" className={tab === 'duplicates' ? 'tab on' : 'tab'} onClick={() => props.onTab('duplicates')}>
          {t('tabs.duplicates')} <span className="count mono">{groups}</span>
        </button>
        <button type="button" className={tab === 'blur' ? 'tab on' : 'tab'} onClick={() => props.onTab('blur')}>
          {t('tabs.blur')} <span className="count mono">{blurryCount}</span>
        </button>
      </nav>
      {error === 'trash' && <p className="error">{t('error.trash')}</p>}
      {props.children}
    </main>
  );
}
