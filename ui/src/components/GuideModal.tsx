import { useTranslation } from 'react-i18next';
import { Overlay } from './Overlay';
import { useModal } from './useModal';

const STEPS = ['scan', 'review', 'trash'] as const;

/** How the program works, in three steps. Every way of closing it goes through `onClose`. */
export function GuideModal({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const start = useModal(onClose);
  return (
    <Overlay className="modal guide" label={t('guide.title')} onDismiss={onClose}>
      <h2>{t('guide.title')}</h2>
      <p className="modal-sub">{t('guide.intro')}</p>
      <ol className="guide-steps">
        {STEPS.map((step, i) => (
          <li key={step}>
            <span className="guide-num mono">{i + 1}</span>
            <div className="guide-body">
              <b>{t(`guide.${step}.title`)}</b>
              <p>{t(`guide.${step}.body`)}</p>
            </div>
          </li>
        ))}
      </ol>
      <p className="guide-privacy">{t('guide.privacy')}</p>
      <div className="modal-actions">
        <button type="button" className="btn-primary" ref={start} onClick={onClose}>
          {t('guide.start')}
        </button>
      </div>
    </Overlay>
  );
}
