// jsdom decodes no picture: its image elements have no decode(). This stand-in
// gives them one that the test settles itself (or that settles at once), and
// tells which pictures are held: decoded or decoding, their file still set.
interface Decode {
  img: HTMLImageElement;
  url: string;
  resolve: () => void;
  reject: (err: Error) => void;
}

export function stubDecode({ atOnce = false } = {}) {
  const proto = HTMLImageElement.prototype as Omit<HTMLImageElement, 'decode'> & { decode?: () => Promise<void> };
  const had = Object.prototype.hasOwnProperty.call(proto, 'decode');
  const before = proto.decode;
  const pending: Decode[] = [];
  const started: HTMLImageElement[] = [];
  const asked: string[] = [];
  // A picture whose file was taken away before it was decoded is not, as in the web view.
  const settle = (d: Decode) => {
    if (d.img.getAttribute('src') === d.url) d.resolve();
    else d.reject(new Error('EncodingError'));
  };
  proto.decode = function (this: HTMLImageElement) {
    const url = this.getAttribute('src') ?? '';
    started.push(this);
    asked.push(url);
    return new Promise<void>((resolve, reject) => {
      const d = { img: this, url, resolve, reject };
      if (atOnce) settle(d);
      else pending.push(d);
    });
  };
  const take = (url: string) => {
    const at = pending.findIndex((d) => d.url === url);
    if (at < 0) throw new Error(`no decode of ${url} is pending; pending: ${pending.map((d) => d.url).join(', ')}`);
    return pending.splice(at, 1)[0];
  };
  return {
    /** The URLs of every decode asked for so far, in order. */
    asked: () => [...asked],
    /** The URLs of the decodes not yet settled. */
    pending: () => pending.map((d) => d.url),
    /** Settles the first pending decode of `url`: decoded, unless its file was taken away. */
    finish(url: string) {
      settle(take(url));
    },
    /** Fails the first pending decode of `url`, as for a file the web view cannot draw. */
    fail(url: string) {
      take(url).reject(new Error('EncodingError'));
    },
    /** The files of the pictures decoded off the page, or decoding, that still hold them. */
    held: () => started.filter((img) => img.hasAttribute('src')).map((img) => img.getAttribute('src')!),
    restore() {
      if (had) proto.decode = before;
      else delete proto.decode;
    },
  };
}
