import { useTranslation } from 'react-i18next';

export function UndoToast({ count, onUndo }: { count: number; onUndo: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="toast" role="status">
      <span>{t('toast.moved', { count })}</span>
      <button type="button" className="toast-undo" onClick={onUndo}>
        {t('toast.undo')}
      </button>
    </div>
  );
}
