import { convertFileSrc, invoke } from '../shell';
import { fetchPicture, type PictureLoad } from '../decodePicture';
import type { Photo } from '../types';

// The detail viewer's full pictures. A camera photo decoded at full size is
// about 100 MB of pixels, so the viewer holds only the one it shows decoded.
// Its two neighbours' files are fetched ahead, not decoded, so that a step
// only has the decode to wait for (some 8 MB of file each); every other
// picture is let go as it steps on.

/** The most pictures held at once: the shown photo decoded, and its two neighbours' files. */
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

/** One full picture: its file fetched, then decoded when it is shown, until it is let go. */
class Held {
  /** The full picture's URL once it is decoded, else null. */
  ready: string | null = null;
  private url = '';
  private released = false;
  private picture: PictureLoad | null = null;
  private readonly fetched: Promise<PictureLoad>;
  private decoded: Promise<string> | null = null;

  constructor(photo: Photo) {
    this.fetched = this.fetch(photo);
    // Nobody need wait for a neighbour: its failure is no error.
    this.fetched.catch(() => {});
  }

  /** Settles with the URL once the picture is decoded; rejects when it cannot be had or was let go. */
  decode(): Promise<string> {
    this.decoded ??= this.fetched.then(async (picture) => {
      await picture.decode();
      if (this.released) throw new Error('let go');
      this.ready = this.url;
      return this.url;
    });
    return this.decoded;
  }

  /** Whether its pixels are decoded or decoding, not only its file fetched. */
  get decoding(): boolean {
    return this.decoded !== null;
  }

  release(): void {
    this.released = true;
    this.picture?.release();
  }

  private async fetch(photo: Photo): Promise<PictureLoad> {
    this.url = await fullUrl(photo);
    if (this.released) throw new Error('let go');
    this.picture = fetchPicture(this.url);
    return this.picture;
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
   * picture is let go, and so are the decoded pixels of a neighbour (its file
   * is fetched again, from the web view's cache); `shown`'s is fetched and
   * decoded first, the neighbours' files fetched after it. Settles with
   * `shown`'s full picture URL.
   */
  show(shown: Photo, neighbours: Photo[]): Promise<string> {
    const shownKey = pictureKey(shown);
    const wanted = [shown, ...neighbours.filter((n) => pictureKey(n) !== shownKey)].slice(0, HELD_PICTURES);
    const keys = new Set(wanted.map(pictureKey));
    for (const [key, picture] of this.held) {
      if (!keys.has(key) || (key !== shownKey && picture.decoding)) {
        picture.release();
        this.held.delete(key);
      }
    }
    const generation = ++this.generation;
    const done = this.load(shown).decode();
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
