// A picture fetched and decoded off the page. An image element given a file
// that is not decoded yet paints nothing until it is (with asynchronous
// decoding) or holds the page while it decodes; the viewer instead decodes the
// file here first and swaps it in once it is ready, when the element finds it
// decoded in the web view's cache of images.

export interface PictureLoad {
  /**
   * Decodes the fetched file; settles once it is decoded, rejects when it
   * cannot be, or was let go first. Until asked, only the file is fetched: the
   * web view decodes a picture no element draws only when told to.
   */
  decode(): Promise<void>;
  /** Lets go of the picture: a load still running stops, and its file and decoded pixels can go. */
  release(): void;
}

export function fetchPicture(url: string): PictureLoad {
  const img = new Image();
  img.decoding = 'async';
  img.src = url;
  const release = () => img.removeAttribute('src');
  let decoded: Promise<void> | null = null;
  return {
    decode() {
      decoded ??= Promise.resolve()
        .then(() => img.decode())
        .catch((err: unknown) => {
          release();
          throw err;
        });
      return decoded;
    },
    release,
  };
}
