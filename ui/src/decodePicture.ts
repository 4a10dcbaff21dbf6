// A picture decoded off the page. An image element given a file that is not
// decoded yet paints nothing until it is (with asynchronous decoding) or holds
// the page while it decodes; the viewer instead decodes the file here first and
// swaps it in once it is ready, when the element finds it decoded in the web
// view's cache of images.

export interface PictureLoad {
  /** Settles once the picture is decoded; rejects when it cannot be, or was let go first. */
  decoded: Promise<void>;
  /** Lets go of the picture: a load still running stops, and its decoded pixels can go. */
  release(): void;
}

export function loadPicture(url: string): PictureLoad {
  const img = new Image();
  img.decoding = 'async';
  img.src = url;
  const release = () => img.removeAttribute('src');
  const decoded = Promise.resolve()
    .then(() => img.decode())
    .catch((err: unknown) => {
      release();
      throw err;
    });
  return { decoded, release };
}
