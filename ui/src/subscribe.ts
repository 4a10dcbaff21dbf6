/**
 * Starts a subscription whose registration completes asynchronously (and may
 * fail, at once or later) and returns the function that ends it: the ending
 * waits for the registration, and a failure of either is ignored.
 */
export function subscribe(register: () => Promise<() => void>): () => void {
  let pending: Promise<(() => void) | undefined>;
  try {
    pending = register().catch(() => undefined);
  } catch {
    pending = Promise.resolve(undefined);
  }
  return () => {
    void pending.then((end) => {
      try {
        end?.();
      } catch {
        // Nothing to do about a subscription that cannot be ended.
      }
    });
  };
}
