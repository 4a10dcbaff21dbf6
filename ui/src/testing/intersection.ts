// jsdom has no IntersectionObserver; this stand-in lets a test say when the
// observed end of a list comes near the viewport.
export function stubIntersectionObserver() {
  let observers: Array<(entries: Array<{ isIntersecting: boolean }>) => void> = [];
  vi.stubGlobal(
    'IntersectionObserver',
    class {
      constructor(private cb: (entries: Array<{ isIntersecting: boolean }>) => void) {}
      observe() {
        observers.push(this.cb);
      }
      disconnect() {
        observers = observers.filter((cb) => cb !== this.cb);
      }
    },
  );
  return {
    /** Tells every live observer whether its element is near. */
    report(isIntersecting: boolean) {
      for (const cb of [...observers]) cb([{ isIntersecting }]);
    },
  };
}
