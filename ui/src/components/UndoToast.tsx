import { useTranslation } from 'react-i18next';

export function UndoToast({ count, onUndo }: { count: number; onUndo: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="toast" role="status">
      <span>{t('toast.moved', { count })}</span>
      <button
        type="button"
        className="toast-undo"
        // A press leaves the focus where it was: the toast goes with the undo,
        // and an open dialog keeps its focused control instead of losing it.
        onMouseDown={(e) => e.preventDefault()}
        onClick={onUndo}
      >
        {t('toast.undo')}
      </button>
    </div>
  );
}
