import { useTranslation } from 'react-i18next';
import { Brand } from './Brand';
import { folderName } from '../settings';
import type { PageError } from '../pageError';

interface Props {
  lastFolder: string | null;
  error: PageError | null;
  onChoose: () => void;
  onRescan: (path: string) => void;
}

export function HomeView({ lastFolder, error, onChoose, onRescan }: Props) {
  const { t } = useTranslation();
  return (
    <main className="home">
      <Brand className="wordmark brand" />
      <p className="tagline">{t('tagline')}</p>
      <button type="button" className="btn-primary" onClick={onChoose}>
        {t('home.choose')}
      </button>
      {lastFolder !== null && (
        <button type="button" className="btn-quiet" onClick={() => onRescan(lastFolder)}>
          {t('scan.again', { name: folderName(lastFolder) })}
        </button>
      )}
      <p className="privacy">{t('home.privacy')}</p>
      {error === 'scan' && <p className="error">{t('error.scan')}</p>}
      {error === 'library' && <p className="error">{t('error.library')}</p>}
    </main>
  );
}
