/** The page's own errors; each is shown as a fixed text, never the back end's. */
export type PageError = 'scan' | 'library' | 'trash';

/** A command's failure as text, whatever form the rejection took. */
export function failureText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  return String(err);
}

/** How a failed scan is shown: "library", nothing for a cancelled scan, else "scan". */
export function scanError(err: unknown): PageError | null {
  const text = failureText(err);
  if (text.includes('library')) return 'library';
  if (text.includes('cancelled')) return null;
  return 'scan';
}

/** The count of a download that stalled: "stalled:" and decimal digits at the start of the text. */
export function stalledCount(err: unknown): number | null {
  const m = /^stalled:(\d+)/.exec(failureText(err));
  return m ? Number(m[1]) : null;
}
