import { useCallback, useState } from 'react';
import { cardSrc } from '../shell';

interface Props {
  /** The file to show, as a path. */
  path: string;
  /** The photo's name: the image's text alternative, and the tooltip of an empty frame. */
  name: string;
  /** False where the enclosing element's own tooltip already names the photo. */
  titled?: boolean;
}

/**
 * A thumbnail that fills its frame, drawn from the card-size rendition of the
 * file (a grid cell never needs the camera's full picture). A file the web view cannot draw (a RAW file
 * without a rendition, a damaged or vanished file) leaves the frame empty in the
 * line colour, as while it loads, instead of the broken-image sign and its alt
 * text drawn over the card's badges.
 */
export function Picture({ path, name, titled = true }: Props) {
  const src = cardSrc(path);
  // Remembered per source, so that a new path gets its own try.
  const [failed, setFailed] = useState<string | null>(null);
  // A picture taken off the page lets go of its file at once: the web view
  // keeps the decoded pixels of an image element's file for as long as the
  // element lives, and a removed element lives until it is collected.
  const img = useCallback((el: HTMLImageElement | null) => {
    if (el) return () => el.removeAttribute('src');
  }, []);
  if (failed === src) {
    return <span className="picture-missing" role="img" aria-label={name} title={titled ? name : undefined} />;
  }
  // Decoded as it is drawn: a card-size picture takes a millisecond or two,
  // while an asynchronous decode of a picture the web view already holds
  // leaves its frame blank until some later repaint, up to a second after.
  return <img ref={img} loading="lazy" decoding="sync" src={src} alt={name} onError={() => setFailed(src)} />;
}
