import { roundHalfUp } from './blur';

/** The duplicates slider's read-out: how alike two photos at the threshold (bits of 64) still are. */
export function similarityPercent(threshold: number): number {
  return roundHalfUp(((64 - threshold) / 64) * 100);
}
