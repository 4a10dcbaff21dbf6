// The page's only door to the back end. Everything the page needs of the
// desktop shell goes through these functions; tests replace this module.
//
// Native side contract (src/shell/ installs the bridge object as a user script at
// document start; the fallback below only serves a page opened without the shell):
//   window.__tavrek.handlers : Map<string, Set<(event: {event: string, payload: unknown}) => void>>
//   window.__tavrek.emit(name, payload) is called by the back end for every event.
//   window.webkit.messageHandlers.tavrek.postMessage({cmd, args}) returns a Promise
//   that resolves with the reply as JSON text, or rejects with the error text.
// Drag-and-drop notices arrive as the event "tavrek://drag-drop" with payload
// {type: "enter"|"over"|"drop"|"leave", paths?: string[]}.

export type DragDropPayload =
  | { type: 'enter'; paths: string[] }
  | { type: 'over' }
  | { type: 'drop'; paths: string[] }
  | { type: 'leave' };

export interface ShellEvent<T> {
  event: string;
  payload: T;
}

type Handler = (event: ShellEvent<unknown>) => void;

interface Bridge {
  handlers: Map<string, Set<Handler>>;
  emit(name: string, payload: unknown): void;
}

declare global {
  interface Window {
    __tavrek?: Bridge;
    webkit?: { messageHandlers: Record<string, { postMessage(message: unknown): Promise<unknown> }> };
  }
}

const DRAG_DROP_EVENT = 'tavrek://drag-drop';

function bridge(): Bridge {
  if (!window.__tavrek) {
    const handlers = new Map<string, Set<Handler>>();
    window.__tavrek = {
      handlers,
      emit(name, payload) {
        // One failing handler must not keep the others from the event.
        for (const h of [...(handlers.get(name) ?? [])]) {
          try {
            h({ event: name, payload });
          } catch (err) {
            console.error(err);
          }
        }
      },
    };
  }
  return window.__tavrek;
}

function errorText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  return String(err);
}

/** Sends a command; resolves with its JSON reply, rejects with its error text. */
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const handler = window.webkit?.messageHandlers?.tavrek;
  if (!handler) throw 'no back end';
  let reply: unknown;
  try {
    reply = await handler.postMessage({ cmd, args: JSON.stringify(args) });
  } catch (err) {
    throw errorText(err);
  }
  return (typeof reply === 'string' ? JSON.parse(reply) : reply) as T;
}

/** Subscribes to a back-end event; resolves with the function that ends the subscription. */
export async function listen<T>(event: string, handler: (event: ShellEvent<T>) => void): Promise<() => void> {
  const b = bridge();
  let set = b.handlers.get(event);
  if (!set) b.handlers.set(event, (set = new Set()));
  const h = handler as Handler;
  set.add(h);
  return () => {
    set!.delete(h);
  };
}

/** Subscribes to the drag-and-drop notices of the page's own web view. */
export function onDragDropEvent(handler: (event: { payload: DragDropPayload }) => void): Promise<() => void> {
  return listen<DragDropPayload>(DRAG_DROP_EVENT, handler);
}

/** Opens the system folder picker; resolves with the chosen folder or null when cancelled. */
export async function openDialog(options: { directory: true }): Promise<string | null> {
  return invoke<string | null>('plugin:dialog|open', { directory: options.directory });
}

/** The asset-protocol URL of a local file: the whole path percent-encoded as one component. */
export function convertFileSrc(path: string): string {
  return 'asset://localhost/' + encodeURIComponent(path);
}

/**
 * The card-size rendition of a local file, for the grids: the shell answers a
 * small JPEG of the upright picture that covers the largest grid cell (the file
 * itself when it cannot reduce it), so a grid never decodes a whole camera file
 * per card. The suffix is one that convertFileSrc never makes.
 */
export function cardSrc(path: string): string {
  return convertFileSrc(path) + '?card';
}
