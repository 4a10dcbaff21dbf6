import { scanError, stalledCount } from './pageError';

it.each([
  ['library', 'library'],
  ['cancelled', null],
  ['cancelled inside a library', 'library'],
  ['not a directory', 'scan'],
  ['', 'scan'],
])('scan failure %j shows %j', (text, shown) => {
  expect(scanError(text)).toBe(shown);
});

it('turns a failure that is no text into text before testing it', () => {
  expect(scanError(new Error('library'))).toBe('library');
});

it.each([
  ['stalled:3', 3],
  ['stalled:12 more', 12],
  ['stalled:', null],
  ['stalled:x3', null],
  [' stalled:3', null],
  ['cancelled', null],
])('download failure %j stalls at %j', (text, done) => {
  expect(stalledCount(text)).toBe(done);
});
