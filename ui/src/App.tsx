// The page's root: every piece of the page's state lives here, and so does every
// flow that talks to the back end. The components below it show that state and
// report back through their on… callbacks.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import './i18n';
import { invoke, listen, onDragDropEvent, openDialog } from './shell';
import { blurStatistics } from './blur';
import { formatBytes } from './format';
import { cursorKey, focusHandlesKey, handlesKey, type Cursor } from './keyboard';
import { scanError, stalledCount, type PageError } from './pageError';
import type { Screen } from './screen';
import {
  applyTheme,
  guideSeen,
  markGuideSeen,
  nextTheme,
  storeLastFolder,
  storedLastFolder,
  storedTheme,
} from './settings';
import { INTO_VIEW, keepInView } from './keepInView';
import { perFrame } from './perFrame';
import { subscribe } from './subscribe';
import type { OfflineSummary, Photo, ScanProgress, ScanResult, TrashBatch, TrashResult } from './types';
import { BlurryTab } from './components/BlurryTab';
import { ConfirmMoveModal } from './components/ConfirmMoveModal';
import { DuplicatesTab } from './components/DuplicatesTab';
import { EmptyTrashModal } from './components/EmptyTrashModal';
import { GuideModal } from './components/GuideModal';
import { HomeView } from './components/HomeView';
import { Lightbox } from './components/Lightbox';
import { OverlayLayer } from './components/OverlayLayer';
import { useOnceDrawn } from './afterNextFrame';
import { ResultsView, type Count, type Tab } from './components/ResultsView';
import { ScanningView } from './components/ScanningView';
import { TopBar } from './components/TopBar';
import { TrashView } from './components/TrashView';
import { UndoToast } from './components/UndoToast';
import { useWarmCards } from './warmCards';

export const DEFAULT_SIM_THRESHOLD = 6;
export const REGROUP_DELAY_MS = 200;
export const TOAST_MS = 8000;

const START_PROGRESS: ScanProgress = { done: 0, total: 0, phase: 1 };

interface LightboxState {
  indices: number[];
  at: number;
  /** The group it was opened from; absent when opened from the blurry tab. */
  group?: number;
}

const ignore = () => {};

function withEntry(list: number[], at: number, value: number): number[] {
  const next = [...list];
  next[at] = value;
  return next;
}

export default function App() {
  const { i18n } = useTranslation();
  const language = i18n.language;

  const [screen, setScreen] = useState<Screen>('home');
  const [progress, setProgress] = useState<ScanProgress>(START_PROGRESS);
  const [result, setResult] = useState<ScanResult | null>(null);
  const [kept, setKept] = useState<number[]>([]);
  const [tab, setTab] = useState<Tab>('duplicates');
  const [simThreshold, setSimThreshold] = useState(DEFAULT_SIM_THRESHOLD);
  const [blurThreshold, setBlurThreshold] = useState(0);
  const [blurMax, setBlurMax] = useState(100);
  const [blurMedian, setBlurMedian] = useState(0);
  const [selected, setSelected] = useState<ReadonlySet<number>>(() => new Set());
  const [confirmPhotos, setConfirmPhotos] = useState<Photo[] | null>(null);
  const [batches, setBatches] = useState<TrashBatch[]>([]);
  const [emptyTrashOpen, setEmptyTrashOpen] = useState(false);
  const [lightbox, setLightbox] = useState<LightboxState | null>(null);
  const [toast, setToast] = useState<TrashResult | null>(null);
  const [lastFolder, setLastFolder] = useState<string | null>(storedLastFolder);
  const [dropping, setDropping] = useState(false);
  const [offlineCount, setOfflineCount] = useState(0);
  const [offlineBytes, setOfflineBytes] = useState(0);
  const [downloadProgress, setDownloadProgress] = useState<Count | null>(null);
  const [stalled, setStalled] = useState<Count | null>(null);
  const [cursor, setCursor] = useState<Cursor | null>(null);
  const [error, setError] = useState<PageError | null>(null);
  const [theme, setTheme] = useState(storedTheme);
  const [guideOpen, setGuideOpen] = useState(() => !guideSeen());

  const screenRef = useRef<Screen>('home');
  const scanGeneration = useRef(0);
  const toastTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  // The flows run across awaits and from handlers registered once; they read
  // the state of the latest committed render from here, so that they and the
  // callbacks built on them stay the same functions from render to render.
  const snapshot = { result, kept, selected, simThreshold, lastFolder, toast, offlineCount, cursor, lightbox, confirmPhotos, emptyTrashOpen, guideOpen };
  const live = useRef(snapshot);
  useLayoutEffect(() => {
    live.current = snapshot;
  });

  const runRegroup = useCallback(async (threshold: number): Promise<ScanResult> => {
    const reply = await invoke<ScanResult>('regroup', { threshold });
    setResult(reply);
    setKept(reply.groups.map((g) => g.suggested));
    setSelected(new Set());
    setLightbox(null);
    return reply;
  }, []);

  const refreshTrash = useCallback(async (): Promise<TrashBatch[]> => {
    const reply = await invoke<TrashBatch[]>('list_trash');
    setBatches(reply);
    return reply;
  }, []);

  const startScan = useCallback(
    async (path: string): Promise<void> => {
      setError(null);
      setLastFolder(path);
      storeLastFolder(path);
      const generation = ++scanGeneration.current;
      setOfflineCount(0);
      setProgress(START_PROGRESS);
      setScreen('scanning');
      setToast(null);
      // The confirmation and the viewer show photos of the scan being replaced;
      // left open, they would act on photos that are no longer on screen.
      setConfirmPhotos(null);
      setLightbox(null);

      const failed = (err: unknown) => {
        if (generation !== scanGeneration.current) return;
        const shown = scanError(err);
        if (shown !== null) setError(shown);
        setScreen('home');
      };

      try {
        await invoke<number>('scan_folder', { path });
      } catch (err) {
        failed(err);
        return;
      }
      if (generation !== scanGeneration.current) return;
      await refreshTrash().catch(ignore);
      let reply: ScanResult;
      try {
        reply = await runRegroup(live.current.simThreshold);
      } catch (err) {
        failed(err);
        return;
      }
      const scores: number[] = [];
      for (const p of reply.photos) if (p.blur !== null) scores.push(p.blur);
      const stats = blurStatistics(scores);
      setBlurThreshold(stats.threshold);
      setBlurMax(stats.max);
      setBlurMedian(stats.median);
      setTab('duplicates');
      setScreen('results');
    },
    [refreshTrash, runRegroup],
  );

  const stopScan = useCallback(() => {
    scanGeneration.current += 1;
    setScreen('home');
    invoke('cancel_scan').catch(ignore);
  }, []);

  const chooseFolder = useCallback(async () => {
    setError(null);
    let path: string | null;
    try {
      path = await openDialog({ directory: true });
    } catch {
      return;
    }
    if (typeof path === 'string') await startScan(path);
  }, [startScan]);

  const showToast = useCallback((moved: TrashResult) => {
    clearTimeout(toastTimer.current);
    setToast(moved);
    toastTimer.current = setTimeout(() => setToast(null), TOAST_MS);
  }, []);

  const requestMove = useCallback((photos: Photo[]) => {
    if (photos.length > 0) setConfirmPhotos(photos);
  }, []);

  const trashGroup = useCallback(
    (group: number) => {
      const { result: r, kept: k } = live.current;
      const g = r?.groups[group];
      if (!r || !g) return;
      requestMove(g.indices.filter((_, pos) => pos !== k[group]).map((i) => r.photos[i]));
    },
    [requestMove],
  );

  const trashSelection = useCallback(() => {
    const { result: r, selected: s } = live.current;
    if (!r || s.size === 0) return;
    requestMove([...s].map((i) => r.photos[i]));
  }, [requestMove]);

  const moveToTrash = useCallback(
    async (paths: string[]) => {
      setConfirmPhotos(null);
      let moved: TrashResult;
      try {
        moved = await invoke<TrashResult>('trash_photos', { paths });
        await runRegroup(live.current.simThreshold);
      } catch {
        setError('trash');
        await runRegroup(live.current.simThreshold).catch(ignore);
        return;
      }
      await refreshTrash().catch(ignore);
      showToast(moved);
    },
    [refreshTrash, runRegroup, showToast],
  );

  const undoLastMove = useCallback(async () => {
    const moved = live.current.toast;
    if (!moved) return;
    clearTimeout(toastTimer.current);
    setToast(null);
    await invoke('undo_trash', { batchId: moved.batch_id }).catch(ignore);
    // The trash changed, or may have in part: a put-back stops at the first file
    // it cannot restore. The badge and the trash view follow what is there now.
    await Promise.all([runRegroup(live.current.simThreshold).catch(ignore), refreshTrash().catch(ignore)]);
  }, [refreshTrash, runRegroup]);

  const putBackBatch = useCallback(
    async (batchId: string) => {
      await invoke('undo_trash', { batchId }).catch(ignore);
      await Promise.all([runRegroup(live.current.simThreshold).catch(ignore), refreshTrash().catch(ignore)]);
    },
    [refreshTrash, runRegroup],
  );

  // A confirmation that deletes for good names what is in the trash now, not
  // what the page last heard: it opens once a fresh list has come back, and not
  // at all when that list cannot be read or holds no photo.
  const openEmptyTrash = useCallback(async () => {
    let listed: TrashBatch[];
    try {
      listed = await refreshTrash();
    } catch {
      return;
    }
    if (listed.some((b) => b.photos.length > 0)) setEmptyTrashOpen(true);
  }, [refreshTrash]);

  const emptyTrashNow = useCallback(async () => {
    setEmptyTrashOpen(false);
    await invoke('empty_trash').catch(ignore);
    setToast(null);
    await refreshTrash().catch(ignore);
  }, [refreshTrash]);

  const downloadCloudPhotos = useCallback(async () => {
    setStalled(null);
    const total = live.current.offlineCount;
    setDownloadProgress({ done: 0, total });
    try {
      await invoke<number>('download_offline');
    } catch (err) {
      setDownloadProgress(null);
      const done = stalledCount(err);
      if (done !== null) setStalled({ done, total });
      return;
    }
    setDownloadProgress(null);
    setOfflineCount(0);
    await startScan(live.current.lastFolder ?? '');
  }, [startScan]);

  useEffect(() => {
    screenRef.current = screen;
  }, [screen]);

  useEffect(() => applyTheme(theme), [theme]);

  useWarmCards(result, blurThreshold, screen === 'results');

  useEffect(() => {
    // Progress is drawn at most once per frame, however fast the scan reports it.
    const progressFrames = perFrame(setProgress);
    const ends = [
      subscribe(() =>
        listen<ScanProgress>('download-progress', ({ payload }) =>
          setDownloadProgress({ done: payload.done, total: payload.total }),
        ),
      ),
      subscribe(() =>
        listen<number>('scan-skipped', ({ payload }) => {
          setOfflineCount(payload);
          if (payload > 0) invoke<OfflineSummary>('offline_set').then((s) => setOfflineBytes(s.bytes), ignore);
        }),
      ),
      subscribe(() => listen<ScanProgress>('scan-progress', ({ payload }) => progressFrames.push(payload))),
      subscribe(() =>
        onDragDropEvent(({ payload }) => {
          if (payload.type === 'over') setDropping(true);
          else if (payload.type === 'leave') setDropping(false);
          else if (payload.type === 'drop') {
            setDropping(false);
            if (payload.paths.length > 0 && screenRef.current !== 'scanning') void startScan(payload.paths[0]);
          }
        }),
      ),
    ];
    return () => {
      for (const end of ends) end();
      progressFrames.cancel();
      clearTimeout(toastTimer.current);
    };
  }, [startScan]);

  // Entering the results view, or a new similarity threshold there, regroups
  // once after a pause; a burst of slider steps sends one regroup.
  useEffect(() => {
    if (screen !== 'results') return;
    const timer = setTimeout(() => {
      runRegroup(simThreshold).catch(() => setError('scan'));
    }, REGROUP_DELAY_MS);
    return () => clearTimeout(timer);
  }, [screen, simThreshold, runRegroup]);

  const keysOn = screen === 'results' && tab === 'duplicates' && result !== null;
  useEffect(() => {
    if (!keysOn) return;
    const key = (e: KeyboardEvent) => {
      const l = live.current;
      // Whatever lies on top has the keys: a modal, the guide included, or the viewer.
      if (l.guideOpen || l.lightbox !== null || l.confirmPhotos !== null || l.emptyTrashOpen) return;
      if (focusHandlesKey(document.activeElement, e.key)) return;
      if (!l.result || l.result.groups.length === 0) return;
      const action = cursorKey(e.key, l.cursor, l.result.groups);
      if (handlesKey(e.key)) e.preventDefault();
      if (action.kind === 'move') setCursor(action.cursor);
      else if (action.kind === 'keep') {
        const { group, pos } = action.cursor;
        setKept((k) => withEntry(k, group, pos));
        setCursor(action.cursor);
      } else if (action.kind === 'trash') {
        trashGroup(action.cursor.group);
        setCursor(action.cursor);
      }
    };
    window.addEventListener('keydown', key);
    return () => window.removeEventListener('keydown', key);
  }, [keysOn, trashGroup]);

  useEffect(() => {
    if (cursor === null) return;
    const marked = document.querySelector<HTMLElement>('[data-cursor="true"]');
    marked?.scrollIntoView?.(INTO_VIEW);
    // A photo card with the focus takes Enter and Space itself; the focus
    // follows the cursor among the cards, so that they keep the marked photo.
    if (marked && marked !== document.activeElement && document.activeElement?.classList.contains('photo-card')) {
      marked.focus({ preventScroll: true });
    }
    return keepInView(() => document.querySelector<HTMLElement>('[data-cursor="true"]'));
  }, [cursor]);

  // Callbacks handed to the memoised tabs: the same functions on every render.
  const keep = useCallback((group: number, pos: number) => setKept((k) => withEntry(k, group, pos)), []);
  const expandGroup = useCallback((group: number, pos: number) => {
    const r = live.current.result;
    if (r) setLightbox({ indices: r.groups[group].indices, at: pos, group });
  }, []);
  const toggle = useCallback(
    (index: number) =>
      setSelected((s) => {
        const next = new Set(s);
        if (!next.delete(index)) next.add(index);
        return next;
      }),
    [],
  );
  const selectAll = useCallback((indices: number[]) => setSelected(new Set(indices)), []);
  const clear = useCallback(() => setSelected(new Set()), []);
  const expandBlurry = useCallback((indices: number[], at: number) => setLightbox({ indices, at }), []);

  const trashCount = batches.reduce((n, b) => n + b.photos.length, 0);
  const trashBytes = batches.reduce((n, b) => n + b.bytes, 0);
  const blurryCount = useMemo(() => {
    if (!result) return 0;
    let n = 0;
    for (const p of result.photos) if (p.blur !== null && p.blur < blurThreshold) n += 1;
    return n;
  }, [result, blurThreshold]);
  const lightboxPhotos = useMemo(
    () => (lightbox && result ? lightbox.indices.map((i) => result.photos[i]) : []),
    [lightbox, result],
  );
  const lightboxGroup = lightbox?.group;
  // While a dialog is up, the page behind it takes neither the focus nor clicks
  // (the undo toast is not behind it). A modal's veil lets the page show through,
  // and the page goes inert with it. The viewer covers the whole window and holds
  // the focus from its first render, so the page behind it goes inert once the
  // viewer's first frame is drawn: making it inert restyles and lays out all of
  // the page, which at a few hundred cells held that frame back by some 20 ms.
  const viewerOpen = lightbox !== null && result !== null;
  const viewerDrawn = useOnceDrawn(viewerOpen);
  const covered = guideOpen || viewerDrawn || confirmPhotos !== null || emptyTrashOpen;

  return (
    <div className={dropping ? 'app dropping' : 'app'}>
      <div className="behind" inert={covered}>
        <TopBar
          screen={screen}
          trashCount={trashCount}
          theme={theme}
          onTrashLink={() => {
            refreshTrash().catch(ignore);
            setScreen((s) => (s === 'trash' ? 'results' : s === 'results' ? 'trash' : s));
          }}
          onGuide={() => setGuideOpen(true)}
          onTheme={() => setTheme(nextTheme)}
        />
        {screen === 'home' && (
          <HomeView lastFolder={lastFolder} error={error} onChoose={() => void chooseFolder()} onRescan={(p) => void startScan(p)} />
        )}
        {screen === 'scanning' && <ScanningView progress={progress} onStop={stopScan} />}
        {screen === 'results' && result !== null && (
          <ResultsView
            result={result}
            tab={tab}
            blurryCount={blurryCount}
            offlineCount={offlineCount}
            offlineBytes={offlineBytes}
            downloadProgress={downloadProgress}
            stalled={stalled}
            error={error}
            onBack={() => setScreen('home')}
            onDownload={() => void downloadCloudPhotos()}
            onTab={setTab}
          >
            {tab === 'duplicates' ? (
              <DuplicatesTab
                view={result}
                kept={kept}
                simThreshold={simThreshold}
                cursor={cursor}
                onKeep={keep}
                onSimThreshold={setSimThreshold}
                onTrashGroup={trashGroup}
                onExpand={expandGroup}
              />
            ) : (
              <BlurryTab
                view={result}
                threshold={blurThreshold}
                max={blurMax}
                median={blurMedian}
                selected={selected}
                onThreshold={setBlurThreshold}
                onToggle={toggle}
                onSelectAll={selectAll}
                onClear={clear}
                onTrashSelected={trashSelection}
                onExpand={expandBlurry}
              />
            )}
          </ResultsView>
        )}
        {screen === 'trash' && (
          <TrashView
            batches={batches}
            onRestore={(id) => void putBackBatch(id)}
            onEmpty={() => void openEmptyTrash()}
            onBack={() => setScreen(result ? 'results' : 'home')}
          />
        )}
      </div>
      <OverlayLayer>
        {guideOpen && (
          <GuideModal
            onClose={() => {
              markGuideSeen();
              setGuideOpen(false);
            }}
          />
        )}
        {viewerOpen && (
          <Lightbox
            photos={lightboxPhotos}
            index={lightbox.at}
            isKept={lightboxGroup !== undefined && kept[lightboxGroup] === lightbox.at}
            onIndex={(at) => setLightbox((l) => (l ? { ...l, at } : l))}
            onClose={() => setLightbox(null)}
            onKeep={lightboxGroup !== undefined ? (pos) => keep(lightboxGroup, pos) : undefined}
          />
        )}
        {confirmPhotos !== null && (
          <ConfirmMoveModal photos={confirmPhotos} onCancel={() => setConfirmPhotos(null)} onConfirm={(p) => void moveToTrash(p)} />
        )}
        {emptyTrashOpen && (
          <EmptyTrashModal
            count={trashCount}
            size={formatBytes(trashBytes, language)}
            onCancel={() => setEmptyTrashOpen(false)}
            onConfirm={() => void emptyTrashNow()}
          />
        )}
        {/* Last, so it lies above the modals and stays clickable while one is up: an
            undo must not wait until the user has dealt with the next question. */}
        {toast !== null && <UndoToast count={toast.count} onUndo={() => void undoLastMove()} />}
      </OverlayLayer>
    </div>
  );
}
