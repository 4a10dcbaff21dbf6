// The back end's records as the page receives them (JSON fields in snake_case).

export interface Photo {
  path: string;
  name: string;
  size: number;
  width: number;
  height: number;
  /** Unix seconds; 0 when unknown. */
  taken: number;
  /** Sharpness score, higher is sharper; null when the photo was not analysed. */
  blur: number | null;
  preview: string;
  /** Upper-case extension of a RAW photo, null for other files. */
  kind: string | null;
}

export interface PhotoGroup {
  /** Positions in `ScanResult.photos`. */
  indices: number[];
  /** Position within `indices` of the suggested keeper. */
  suggested: number;
  kind: 'exact' | 'similar';
  similarity: number;
}

export interface ScanResult {
  photos: Photo[];
  groups: PhotoGroup[];
  reclaimable_bytes: number;
  total_files: number;
}

export interface ScanProgress {
  done: number;
  total: number;
  phase: number;
}

export interface OfflineSummary {
  count: number;
  bytes: number;
}

export interface TrashedPhoto {
  stored_path: string;
  preview: string;
  original: string;
  name: string;
  size: number;
}

export interface TrashBatch {
  batch_id: string;
  /** Unix milliseconds; 0 when the batch folder's name is not a number. */
  when: number;
  photos: TrashedPhoto[];
  bytes: number;
}

export interface TrashResult {
  batch_id: string;
  count: number;
}
