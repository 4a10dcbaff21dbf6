import { useTranslation } from 'react-i18next';
import { LANGUAGES } from '../i18n';
import { Brand } from './Brand';
import { ThemeIcon } from './ThemeIcon';
import { THEMES } from '../settings';
import type { Screen } from '../screen';

interface Props {
  screen: Screen;
  trashCount: number;
  theme: string;
  onTrashLink: () => void;
  onGuide: () => void;
  onTheme: () => void;
}

export function TopBar({ screen, trashCount, theme, onTrashLink, onGuide, onTheme }: Props) {
  const { t, i18n } = useTranslation();
  const language = LANGUAGES.some((l) => l.code === i18n.language) ? i18n.language : 'en';
  // A stored theme outside the cycle shows as auto, as its icon does.
  const known = (THEMES as readonly string[]).includes(theme) ? theme : 'auto';
  const themeLabel = t(`theme.${known}`);
  return (
    <header className="topbar">
      {screen !== 'home' && <Brand className="brand" />}
      <span className="spacer" />
      {(screen === 'results' || screen === 'trash') && trashCount > 0 && (
        <button type="button" className={screen === 'trash' ? 'trash-link on' : 'trash-link'} onClick={onTrashLink}>
          {t('trash.link')}
          <span className="count mono">{trashCount}</span>
        </button>
      )}
      <select
        className="lang-select"
        aria-label={t('language')}
        value={language}
        onChange={(e) => void i18n.changeLanguage(e.target.value)}
      >
        {LANGUAGES.map((l) => (
          <option key={l.code} value={l.code}>
            {l.label}
          </option>
        ))}
      </select>
      <button type="button" className="theme-btn" title={t('guide.open')} aria-label={t('guide.open')} onClick={onGuide}>
        ?
      </button>
      <button type="button" className="theme-btn" title={themeLabel} aria-label={themeLabel} onClick={onTheme}>
        <ThemeIcon theme={theme} />
      </button>
    </header>
  );
}
