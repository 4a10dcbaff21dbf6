// Small records for the page's tests.
import type { Photo, PhotoGroup, ScanResult, TrashBatch } from '../types';

export function photo(i: number, over: Partial<Photo> = {}): Photo {
  return {
    path: `/photos/img${i}.jpg`,
    name: `img${i}.jpg`,
    size: 1000 * (i + 1),
    width: 4000,
    height: 3000,
    taken: 0,
    blur: 10 * (i + 1),
    preview: `/photos/img${i}.jpg`,
    kind: null,
    ...over,
  };
}

export function group(indices: number[], over: Partial<PhotoGroup> = {}): PhotoGroup {
  return { indices, suggested: 0, kind: 'exact', similarity: 100, ...over };
}

/** A reply of `regroup` over `count` photos with the given groups. */
export function scanResult(count: number, groups: PhotoGroup[], photos?: Photo[]): ScanResult {
  return {
    photos: photos ?? Array.from({ length: count }, (_, i) => photo(i)),
    groups,
    reclaimable_bytes: 5000,
    total_files: count,
  };
}

export function batch(id: string, photoCount: number): TrashBatch {
  const photos = Array.from({ length: photoCount }, (_, i) => ({
    stored_path: `/trash/${id}/${i}.jpg`,
    preview: `/trash/${id}/${i}.jpg`,
    original: `/photos/${id}-${i}.jpg`,
    name: `${id}-${i}.jpg`,
    size: 100,
  }));
  return { batch_id: id, when: Number(id) || 0, photos, bytes: 100 * photoCount };
}
