import { memo, useCallback, useLayoutEffect, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import { formatBytes, formatTakenDate, photoDimensions } from '../format';
import { similarityPercent } from '../similarity';
import type { Cursor } from '../keyboard';
import type { Photo, PhotoGroup, ScanResult } from '../types';
import { ExpandControl } from './ExpandControl';
import { Picture } from './Picture';
import { SliderToolbar } from './SliderToolbar';
import { useGrowingList } from './useGrowingList';
import { WHOLE_CARD_PHOTOS, WindowedGrid, useWindowedList } from './windowing';

interface Props {
  view: ScanResult;
  kept: number[];
  simThreshold: number;
  cursor: Cursor | null;
  onKeep: (group: number, pos: number) => void;
  onSimThreshold: (value: number) => void;
  onTrashGroup: (group: number) => void;
  onExpand: (group: number, pos: number) => void;
}

// Groups go on the page in steps; the keyboard cursor's group is always there.
const FIRST_GROUPS = 12;
const MORE_GROUPS = 24;

// A first guess at a group card's height before it has been on the page: its
// label and foot, and rows of photo cards as wide as the style sheet makes them.
const CARD_CHROME = 110;
const CARD_ROW = 280;
const CARD_WIDTH = 255;
function guessHeight(photos: number): number {
  const columns = Math.max(1, Math.floor((window.innerWidth - 80) / CARD_WIDTH));
  return CARD_CHROME + Math.ceil(photos / columns) * CARD_ROW;
}

export function DuplicatesTab({ view, kept, simThreshold, cursor, onKeep, onSimThreshold, onTrashGroup, onExpand }: Props) {
  const { t, i18n } = useTranslation();
  const { groups } = view;
  const { limit, sentinel } = useGrowingList(groups.length, FIRST_GROUPS, MORE_GROUPS, (cursor?.group ?? -1) + 1 + FIRST_GROUPS);
  const estimateSize = useCallback((index: number) => guessHeight(groups[index]?.indices.length ?? 0), [groups]);
  const getItemKey = useCallback((index: number) => groups[index].indices.join('-'), [groups]);
  const pictures = useMemo(() => groups.reduce((n, g) => n + g.indices.length, 0), [groups]);
  const { anchor, measure, items, virtualizer } = useWindowedList({
    count: limit,
    pictures,
    estimateSize,
    pinned: cursor !== null && cursor.group < limit ? cursor.group : -1,
    getItemKey,
  });
  // A cursor moved to a group far from the view: the list scrolls there itself,
  // correcting for the heights it had only guessed, before the page scrolls the
  // marked card into view.
  const cursorGroup = cursor?.group ?? -1;
  useLayoutEffect(() => {
    const range = virtualizer.range;
    if (cursorGroup < 0 || cursorGroup >= limit || !range) return;
    if (cursorGroup < range.startIndex || cursorGroup > range.endIndex) virtualizer.scrollToIndex(cursorGroup, { align: 'auto' });
  }, [cursorGroup, limit, virtualizer]);
  return (
    <>
      <SliderToolbar
        id="sim-slider"
        label={t('dup.threshold')}
        max={16}
        step={1}
        value={simThreshold}
        onChange={onSimThreshold}
        readOut={`~${similarityPercent(simThreshold)} %`}
        readOutClass="toolbar-value mono"
      />
      {groups.length === 0 ? (
        <div className="empty">
          <h3>{t('results.noneTitle')}</h3>
          <p>{t('results.noneBody', { count: view.total_files })}</p>
        </div>
      ) : (
        <>
          <div ref={anchor} className="list-anchor" aria-hidden="true" />
          {items((index) => {
            const group = groups[index];
            return (
              <GroupCard
                key={group.indices.join('-')}
                group={group}
                index={index}
                total={groups.length}
                keptPos={kept[index]}
                cursorPos={cursor !== null && cursor.group === index ? cursor.pos : -1}
                photos={view.photos}
                t={t}
                language={i18n.language}
                measure={measure}
                onKeep={onKeep}
                onExpand={onExpand}
                onTrashGroup={onTrashGroup}
              />
            );
          })}
        </>
      )}
      {sentinel}
    </>
  );
}

interface GroupProps {
  group: PhotoGroup;
  index: number;
  total: number;
  keptPos: number;
  /** The cursor's position in this group, -1 when the cursor is elsewhere. */
  cursorPos: number;
  photos: Photo[];
  t: TFunction;
  language: string;
  /** Tells the windowed list the card's height. */
  measure: (el: HTMLElement | null) => void;
  onKeep: (group: number, pos: number) => void;
  onExpand: (group: number, pos: number) => void;
  onTrashGroup: (group: number) => void;
}

// Memoised with primitive and stable props, so that a keep, a cursor step or a
// slider move re-renders only the cards it touches.
const GroupCard = memo(function GroupCard(props: GroupProps) {
  const { group, index, total, keptPos, cursorPos, photos, t, language, measure, onKeep, onExpand, onTrashGroup } = props;
  const kind = group.kind === 'exact' ? t('group.exact') : t('group.similar', { p: group.similarity });
  const card = (pos: number) => {
    const photo = photos[group.indices[pos]];
    return (
      <PhotoCard
        key={photo.path}
        photo={photo}
        group={index}
        pos={pos}
        isKept={pos === keptPos}
        isCursor={pos === cursorPos}
        t={t}
        language={language}
        onKeep={onKeep}
        onExpand={onExpand}
      />
    );
  };
  return (
    <section className="group-card" data-group={index} data-index={index} ref={measure}>
      <p className="group-label">
        {t('group.title', { n: index + 1, total })} · {kind}
      </p>
      {/* A large group keeps the cursor's card on the page wherever it is. */}
      {group.indices.length > WHOLE_CARD_PHOTOS ? (
        <WindowedGrid
          className="group-grid"
          count={group.indices.length}
          renderCell={card}
          pinned={cursorPos}
          whole={WHOLE_CARD_PHOTOS}
          inList
        />
      ) : (
        <div className="group-grid">{group.indices.map((_, pos) => card(pos))}</div>
      )}
      <div className="group-foot">
        <p className="group-hint">{t('group.hint')}</p>
        <button type="button" className="btn-danger" onClick={() => onTrashGroup(index)}>
          {t('group.trash', { count: group.indices.length - 1 })}
        </button>
      </div>
    </section>
  );
});

interface CardProps {
  photo: Photo;
  group: number;
  pos: number;
  isKept: boolean;
  isCursor: boolean;
  t: TFunction;
  language: string;
  onKeep: (group: number, pos: number) => void;
  onExpand: (group: number, pos: number) => void;
}

const PhotoCard = memo(function PhotoCard({ photo, group, pos, isKept, isCursor, t, language, onKeep, onExpand }: CardProps) {
  let className = 'photo-card';
  if (isKept) className += ' keep';
  if (isCursor) className += ' cursor';
  return (
    <button type="button" className={className} data-cursor={isCursor ? 'true' : undefined} onClick={() => onKeep(group, pos)}>
      <div className="thumb">
        <Picture path={photo.preview} name={photo.name} />
        {isKept && <span className="badge">{t('group.kept')}</span>}
        <ExpandControl label={t('viewer.open')} onExpand={() => onExpand(group, pos)} />
      </div>
      <p className="meta mono">
        <span className="name" title={photo.path}>
          {photo.name}
        </span>
        <span>{photoDimensions(photo)}</span>
      </p>
      <p className="meta mono">
        <span>{formatTakenDate(photo.taken, language)}</span>
        <span>{formatBytes(photo.size, language)}</span>
      </p>
    </button>
  );
});
