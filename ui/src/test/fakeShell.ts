// A stand-in for ../shell in tests:
//
//   vi.mock('../shell', () => import('../test/fakeShell'));   // path relative to the test file
//   import { fakeShell } from '../test/fakeShell';
//
// It exports the shell's functions with the same signatures, plus
// `fakeShell`, which records every call and lets the test decide the answers.
// State is cleared after every test by the setup file.
import type { DragDropPayload, ShellEvent } from '../shell';

export type { DragDropPayload, ShellEvent } from '../shell';

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

type Answer = { ok: true; value: unknown } | { ok: false; error: string };
type CommandHandler = (args: Record<string, unknown>) => unknown;
type Listener = (event: ShellEvent<unknown>) => void;

export interface Deferred {
  resolve(value?: unknown): void;
  reject(error: string): void;
}

function createFake() {
  const queues = new Map<string, PendingSlot[]>();
  const handlers = new Map<string, CommandHandler>();
  const listeners = new Map<string, Set<Listener>>();
  const dropHandlers = new Set<(event: { payload: DragDropPayload }) => void>();
  const dialogAnswers: Array<string | null> = [];

  const state = {
    /** Every invoke, in order. */
    calls: [] as Call[],
    /** Every openDialog, with its options. */
    dialogCalls: [] as Array<{ directory: true }>,
    /** When true, onDragDropEvent throws at once, as a shell without drag-and-drop would. */
    dragDropFails: false,
  };

  function queue(cmd: string): PendingSlot[] {
    let q = queues.get(cmd);
    if (!q) queues.set(cmd, (q = []));
    return q;
  }

  return {
    get calls() {
      return state.calls;
    },
    get dialogCalls() {
      return state.dialogCalls;
    },
    /** The argument objects of every invoke of `cmd`, in order. */
    callsOf(cmd: string): Record<string, unknown>[] {
      return state.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
    },
    /** The next invoke of `cmd` resolves with `value` (answers queue up per command). */
    answer(cmd: string, value: unknown): void {
      queue(cmd).push({ kind: 'answer', answer: { ok: true, value } });
    },
    /** The next invoke of `cmd` rejects with the error text `error`. */
    fail(cmd: string, error: string): void {
      queue(cmd).push({ kind: 'answer', answer: { ok: false, error } });
    },
    /** The next invoke of `cmd` stays pending until the test settles the returned handle. */
    defer(cmd: string): Deferred {
      const slot: Extract<PendingSlot, { kind: 'deferred' }> = { kind: 'deferred' };
      queue(cmd).push(slot);
      return {
        resolve(value?: unknown) {
          slot.settle ? slot.settle({ ok: true, value }) : (slot.early = { ok: true, value });
        },
        reject(error: string) {
          slot.settle ? slot.settle({ ok: false, error }) : (slot.early = { ok: false, error });
        },
      };
    },
    /**
     * Every invoke of `cmd` with no queued answer calls `handler(args)`: its return
     * value (or promise) is the reply, a thrown value the rejection (turned into text).
     */
    handle(cmd: string, handler: CommandHandler): void {
      handlers.set(cmd, handler);
    },
    /** Sends an event to every listener registered for it; returns how many got it. */
    emit(event: string, payload: unknown): number {
      const set = [...(listeners.get(event) ?? [])];
      for (const l of set) l({ event, payload });
      return set.length;
    },
    /** Sends a drag-and-drop notice to every registered handler; returns how many got it. */
    drag(payload: DragDropPayload): number {
      const set = [...dropHandlers];
      for (const h of set) h({ payload });
      return set.length;
    },
    /** How many listeners are registered for an event ("drag-drop" counts drag-and-drop handlers). */
    listenerCount(event: string): number {
      return event === 'drag-drop' ? dropHandlers.size : (listeners.get(event)?.size ?? 0);
    },
    /** The next openDialog resolves with `path` (null: the user cancelled). Unanswered dialogs resolve null. */
    answerDialog(path: string | null): void {
      dialogAnswers.push(path);
    },
    set dragDropFails(v: boolean) {
      state.dragDropFails = v;
    },
    get dragDropFails() {
      return state.dragDropFails;
    },
    reset(): void {
      queues.clear();
      handlers.clear();
      listeners.clear();
      dropHandlers.clear();
      dialogAnswers.length = 0;
      state.calls = [];
      state.dialogCalls = [];
      state.dragDropFails = false;
    },

    // Used by the exported shell functions below.
    _invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
      state.calls.push({ cmd, args });
      const slot = queue(cmd).shift();
      if (slot?.kind === 'answer') return settle(slot.answer);
      if (slot?.kind === 'deferred') {
        if (slot.early) return settle(slot.early);
        return new Promise<Answer>((resolve) => (slot.settle = resolve)).then(settle);
      }
      const handler = handlers.get(cmd);
      if (handler) {
        return (async () => {
          try {
            return await handler(args);
          } catch (err) {
            throw typeof err === 'string' ? err : err instanceof Error ? err.message : String(err);
          }
        })();
      }
      return Promise.resolve(null);
    },
    _listen(event: string, handler: Listener): () => void {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => {
        set!.delete(handler);
      };
    },
    _onDrop(handler: (event: { payload: DragDropPayload }) => void): () => void {
      if (state.dragDropFails) throw new Error('drag and drop unavailable');
      dropHandlers.add(handler);
      return () => {
        dropHandlers.delete(handler);
      };
    },
    _dialog(options: { directory: true }): Promise<string | null> {
      state.dialogCalls.push(options);
      return Promise.resolve(dialogAnswers.length ? dialogAnswers.shift()! : null);
    },
  };
}

type PendingSlot =
  | { kind: 'answer'; answer: Answer }
  | { kind: 'deferred'; early?: Answer; settle?: (a: Answer) => void };

function settle(a: Answer): Promise<unknown> {
  return a.ok ? Promise.resolve(a.value) : Promise.reject(a.error);
}

export const fakeShell = createFake();

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return fakeShell._invoke(cmd, args) as Promise<T>;
}

export async function listen<T>(event: string, handler: (event: ShellEvent<T>) => void): Promise<() => void> {
  return fakeShell._listen(event, handler as Listener);
}

export function onDragDropEvent(handler: (event: { payload: DragDropPayload }) => void): Promise<() => void> {
  return Promise.resolve(fakeShell._onDrop(handler));
}

export async function openDialog(options: { directory: true }): Promise<string | null> {
  return fakeShell._dialog(options);
}

export function convertFileSrc(path: string): string {
  return 'asset://localhost/' + encodeURIComponent(path);
}

export function cardSrc(path: string): string {
  return convertFileSrc(path) + '?card';
}
