import { memo, useCallback, useLayoutEffect, useMemo, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import { blurLists, blurSliderStep, meterFraction, roundHalfUp, scoredPhotos, type ScoredPhoto } from '../blur';
import type { ScanResult } from '../types';
import { ExpandControl } from './ExpandControl';
import { Picture } from './Picture';
import { SliderToolbar } from './SliderToolbar';
import { useGrowingList } from './useGrowingList';
import { WindowedGrid } from './windowing';

interface Props {
  view: ScanResult;
  threshold: number;
  max: number;
  median: number;
  selected: ReadonlySet<number>;
  onThreshold: (value: number) => void;
  onToggle: (index: number) => void;
  onSelectAll: (indices: number[]) => void;
  onClear: () => void;
  onTrashSelected: () => void;
  onExpand: (indices: number[], at: number) => void;
}

export function BlurryTab(props: Props) {
  const { view, threshold, max, median, selected, onThreshold, onToggle, onSelectAll, onClear, onTrashSelected, onExpand } = props;
  const { t } = useTranslation();
  // The sort depends on the photos only; a slider move just cuts the sorted list anew.
  const scored = useMemo(() => scoredPhotos(view.photos), [view.photos]);
  const lists = useMemo(() => blurLists(scored, threshold), [scored, threshold]);
  const { blurry, borderline } = lists;

  // Cells get one stable callback; it reads the lists of the latest render, so a
  // slider move does not re-render every cell only to hand it a new function.
  const listsRef = useRef(lists);
  useLayoutEffect(() => {
    listsRef.current = lists;
  });
  const expand = useCallback(
    (at: number) => {
      const { blurry: b, borderline: e } = listsRef.current;
      onExpand([...b, ...e].map((s) => s.index), at);
    },
    [onExpand],
  );

  // A cell's place in the viewer list is its place in the sorted list: the
  // blurry photos are its start and the borderline ones follow right after.
  const cell = (at: number) => {
    const s = scored[at];
    return (
      <Cell
        key={s.photo.path}
        item={s}
        at={at}
        sel={selected.has(s.index)}
        median={median}
        t={t}
        onToggle={onToggle}
        onExpand={expand}
      />
    );
  };
  const blurryEnd = blurry.length;
  // The borderline photos follow only once every blurry one is on the page.
  const { limit, sentinel } = useGrowingList(blurryEnd, FIRST_CELLS, MORE_CELLS);
  const allBlurryShown = limit >= blurryEnd;

  return (
    <>
      <SliderToolbar
        id="blur-slider"
        label={t('blur.threshold')}
        max={max}
        step={blurSliderStep(max)}
        value={threshold}
        onChange={onThreshold}
        readOut={t('blur.below', { count: blurry.length })}
        readOutClass="toolbar-value"
      />
      {blurry.length === 0 && borderline.length === 0 ? (
        <div className="empty">
          <h3>{t('blur.none')}</h3>
        </div>
      ) : (
        <>
          <div className="blur-actions">
            <button
              type="button"
              className="btn-ghost"
              disabled={blurry.length === 0}
              onClick={() => onSelectAll(blurry.map((s) => s.index))}
            >
              {t('blur.selectAll')}
            </button>
            {selected.size > 0 && (
              <button type="button" className="btn-ghost" onClick={onClear}>
                {t('blur.clear')}
              </button>
            )}
            <span className="spacer" />
            <button type="button" className="btn-danger" disabled={selected.size === 0} onClick={onTrashSelected}>
              {t('blur.trash', { count: selected.size })}
            </button>
          </div>
          {blurry.length > 0 && <WindowedGrid className="blur-grid" count={limit} renderCell={cell} />}
          {sentinel}
          {allBlurryShown && borderline.length > 0 && (
            <>
              <p className="borderline-label">{t('blur.borderline')}</p>
              <div className="blur-grid borderline">
                {borderline.map((_, i) => cell(blurryEnd + i))}
              </div>
            </>
          )}
        </>
      )}
    </>
  );
}

// The blurry photos go on the page in steps as the grid's end comes near.
const FIRST_CELLS = 512;
const MORE_CELLS = 512;

interface CellProps {
  item: ScoredPhoto;
  /** The cell's position in the viewer list. */
  at: number;
  sel: boolean;
  median: number;
  t: TFunction;
  onToggle: (index: number) => void;
  onExpand: (at: number) => void;
}

const Cell = memo(function Cell({ item, at, sel, median, t, onToggle, onExpand }: CellProps) {
  const { photo, index } = item;
  const blur = photo.blur as number;
  return (
    <button
      type="button"
      className={sel ? 'cell sel' : 'cell'}
      title={`${photo.name}, ${t('viewer.sharpness')} ${roundHalfUp(blur)}`}
      onClick={() => onToggle(index)}
    >
      <Picture path={photo.preview} name={photo.name} titled={false} />
      <span className="meter" aria-hidden="true">
        <i style={{ width: `${meterFraction(blur, median) * 100}%` }} />
      </span>
      {sel && <span className="check">✓</span>}
      <ExpandControl label={t('viewer.open')} onExpand={() => onExpand(at)} />
    </button>
  );
});
