import { useTranslation } from 'react-i18next';
import { Overlay } from './Overlay';
import { useModal } from './useModal';

interface Props {
  count: number;
  /** The byte total, already formatted. */
  size: string;
  onCancel: () => void;
  onConfirm: () => void;
}

export function EmptyTrashModal({ count, size, onCancel, onConfirm }: Props) {
  const { t } = useTranslation();
  const cancel = useModal(onCancel);
  return (
    <Overlay className="modal" label={t('trash.emptyTitle')} onDismiss={onCancel}>
      <h2>{t('trash.emptyTitle')}</h2>
      <p className="modal-sub">{t('trash.emptyBody', { count, size })}</p>
      <div className="modal-actions">
        <button type="button" className="btn-ghost" ref={cancel} onClick={onCancel}>
          {t('confirm.cancel')}
        </button>
        <button type="button" className="btn-danger" onClick={onConfirm}>
          {t('trash.emptyConfirm')}
        </button>
      </div>
    </Overlay>
  );
}
