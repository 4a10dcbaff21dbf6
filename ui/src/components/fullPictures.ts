import { convertFileSrc, invoke } from '../shell';
import { loadPicture, type PictureLoad } from '../decodePicture';
import type { Photo } from '../types';

// The detail viewer's full pictures. A camera photo decoded at full size is
// about 100 MB of pixels, so the viewer holds at most the one it shows and
// its two neighbours (fetched ahead, so that a step shows the next photo
// sharp at once) and lets go of every other as it steps on.

/** The most full pictures held at once: the shown photo and its two neighbours. */
export const HELD_PICTURES = 3;

/** What tells one photo's picture from another's. */
export const pictureKey = (photo: Photo) => `${photo.path}\n${photo.preview}`;

// The full picture of a photo: its detail preview (a full-size rendition of a
// RAW or HEIF photo, the file itself for others), else its preview.
async function fullUrl(photo: Photo): Promise<string> {
  try {
    const detail = await invoke<string>('detail_preview', { path: photo.path });
    if (typeof detail === 'string' && detail !== '') return convertFileSrc(detail);
  } catch {
    // A RAW photo without a rendition, or a failed one: its preview is as good as it gets.
  }
  return convertFileSrc(photo.preview);
}

/** One full picture: fetched, then decoded off the page, until it is let go. */
class Held {
  /** The full picture's URL once it is decoded, else null. */
  ready: string | null = null;
  /** Settles with that URL; rejects when the picture cannot be had or was let go. */
  readonly done: Promise<string>;
  private released = false;
  private picture: PictureLoad | null = null;

  constructor(photo: Photo) {
    this.done = this.fetch(photo);
    // Nobody need wait for a neighbour: its failure is no error.
    this.done.catch(() => {});
  }

  release(): void {
    this.released = true;
    this.picture?.release();
  }

  private async fetch(photo: Photo): Promise<string> {
    const url = await fullUrl(photo);
    if (this.released) throw new Error('let go');
    this.picture = loadPicture(url);
    await this.picture.decoded;
    if (this.released) throw new Error('let go');
    this.ready = url;
    return url;
  }
}

export class FullPictures {
  private held = new Map<string, Held>();
  private generation = 0;

  /** The URL of the photo's full picture when it is held decoded now, else null. */
  ready(photo: Photo): string | null {
    return this.held.get(pictureKey(photo))?.ready ?? null;
  }

  /**
   * The viewer now shows `shown`, with `neighbours` beside it: every other
   * picture is let go, `shown`'s is fetched and decoded first and the
   * neighbours' after it. Settles with `shown`'s full picture URL.
   */
  show(shown: Photo, neighbours: Photo[]): Promise<string> {
    const wanted = [shown, ...neighbours.filter((n) => pictureKey(n) !== pictureKey(shown))].slice(0, HELD_PICTURES);
    const keys = new Set(wanted.map(pictureKey));
    for (const [key, picture] of this.held) {
      if (!keys.has(key)) {
        picture.release();
        this.held.delete(key);
      }
    }
    const generation = ++this.generation;
    const done = this.load(shown).done;
    const ahead = () => {
      if (generation === this.generation) for (const n of wanted.slice(1)) this.load(n);
    };
    done.then(ahead, ahead);
    return done;
  }

  /** Lets go of every picture (the viewer closes). */
  clear(): void {
    this.generation++;
    for (const picture of this.held.values()) picture.release();
    this.held.clear();
  }

  private load(photo: Photo): Held {
    const key = pictureKey(photo);
    let held = this.held.get(key);
    if (!held) this.held.set(key, (held = new Held(photo)));
    return held;
  }
}
