import { describe, expect, it, vi } from 'vitest';

vi.mock('../shell', () => import('./fakeShell'));

import { convertFileSrc, invoke, listen, onDragDropEvent, openDialog } from '../shell';
import { fakeShell } from './fakeShell';

describe('fake shell', () => {
  it('records invokes and answers them from the queue, then the handler, then null', async () => {
    fakeShell.answer('regroup', { groups: [] });
    fakeShell.fail('regroup', 'boom');
    fakeShell.handle('regroup', (args) => ({ echoed: args.threshold }));
    await expect(invoke('regroup', { threshold: 6 })).resolves.toEqual({ groups: [] });
    await expect(invoke('regroup', { threshold: 7 })).rejects.toBe('boom');
    await expect(invoke('regroup', { threshold: 8 })).resolves.toEqual({ echoed: 8 });
    await expect(invoke('list_trash')).resolves.toBeNull();
    expect(fakeShell.callsOf('regroup')).toEqual([{ threshold: 6 }, { threshold: 7 }, { threshold: 8 }]);
    expect(fakeShell.calls.map((c) => c.cmd)).toEqual(['regroup', 'regroup', 'regroup', 'list_trash']);
  });

  it('turns a thrown handler error into its text', async () => {
    fakeShell.handle('scan_folder', () => {
      throw new Error('library');
    });
    await expect(invoke('scan_folder', { path: '/p' })).rejects.toBe('library');
  });

  it('keeps a deferred invoke pending until the test settles it', async () => {
    const d = fakeShell.defer('scan_folder');
    let settled = false;
    const p = invoke('scan_folder', { path: '/a' }).finally(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    d.reject('cancelled');
    await expect(p).rejects.toBe('cancelled');
  });

  it('delivers events and drag-drop notices to registered handlers until unlistened', async () => {
    const seen: unknown[] = [];
    const un = await listen<number>('scan-skipped', (e) => seen.push(e.payload));
    const drops: unknown[] = [];
    await onDragDropEvent((e) => drops.push(e.payload));
    expect(fakeShell.emit('scan-skipped', 3)).toBe(1);
    un();
    expect(fakeShell.emit('scan-skipped', 4)).toBe(0);
    fakeShell.drag({ type: 'drop', paths: ['/x'] });
    expect(seen).toEqual([3]);
    expect(drops).toEqual([{ type: 'drop', paths: ['/x'] }]);
    expect(fakeShell.listenerCount('drag-drop')).toBe(1);
  });

  it('can make the drag-drop subscription fail at once', () => {
    fakeShell.dragDropFails = true;
    expect(() => onDragDropEvent(() => {})).toThrow();
  });

  it('answers dialogs in order, null once none is queued', async () => {
    fakeShell.answerDialog('/photos');
    await expect(openDialog({ directory: true })).resolves.toBe('/photos');
    await expect(openDialog({ directory: true })).resolves.toBeNull();
    expect(fakeShell.dialogCalls).toEqual([{ directory: true }, { directory: true }]);
    expect(convertFileSrc('/a b/#1.jpg')).toBe('asset://localhost/%2Fa%20b%2F%231.jpg');
  });
});
