import { useTranslation } from 'react-i18next';

export default function App() {
  const { t } = useTranslation();
  return <div className="app">{t('tagline')}</div>;
}
