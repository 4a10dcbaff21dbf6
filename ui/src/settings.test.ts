import { folderName, nextTheme } from './settings';

it.each([
  ['/home/ana/Pictures', 'Pictures'],
  ['C:\\Users\\ana\\Fotos', 'Fotos'],
  ['/home/ana/Pictures/', '/home/ana/Pictures/'],
  ['Pictures', 'Pictures'],
])('folder name of %j', (path, name) => {
  expect(folderName(path)).toBe(name);
});

it.each([
  ['auto', 'light'],
  ['light', 'dark'],
  ['dark', 'auto'],
  ['sepia', 'auto'],
])('theme after %s', (theme, next) => {
  expect(nextTheme(theme)).toBe(next);
});
