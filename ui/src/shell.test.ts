import { cardSrc, convertFileSrc } from './shell';

describe('asset URLs of local files', () => {
  it.each([
    ['/photos/a.jpg', 'asset://localhost/%2Fphotos%2Fa.jpg'],
    ['/a b/#1?card.jpg', 'asset://localhost/%2Fa%20b%2F%231%3Fcard.jpg'],
    ['/写真/é.JPG', 'asset://localhost/' + encodeURIComponent('/写真/é.JPG')],
  ])('%s: the whole file, and its card-size rendition under a suffix no file URL has', (path, file) => {
    expect(convertFileSrc(path)).toBe(file);
    expect(cardSrc(path)).toBe(file + '?card');
    // A path never brings a query of its own: the card form cannot be mistaken for another file.
    expect(convertFileSrc(path)).not.toContain('?');
  });
});
