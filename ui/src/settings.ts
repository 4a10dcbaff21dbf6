// The page's settings in the web view's local storage (all values are text).

export const THEME_KEY = 'tavrek-theme';
export const GUIDE_SEEN_KEY = 'tavrek-guide-seen';
export const LAST_FOLDER_KEY = 'tavrek-last-folder';

export const THEMES = ['auto', 'light', 'dark'] as const;

export function storedTheme(): string {
  return localStorage.getItem(THEME_KEY) ?? 'auto';
}

/** Sets or clears `data-theme` on the document element and stores the choice. */
export function applyTheme(theme: string): void {
  if (theme === 'auto') document.documentElement.removeAttribute('data-theme');
  else document.documentElement.setAttribute('data-theme', theme);
  localStorage.setItem(THEME_KEY, theme);
}

/** The next theme of the cycle; a stored value outside it leads back to "auto". */
export function nextTheme(theme: string): string {
  const i = (THEMES as readonly string[]).indexOf(theme);
  return THEMES[(i + 1) % THEMES.length];
}

export function guideSeen(): boolean {
  return localStorage.getItem(GUIDE_SEEN_KEY) === '1';
}

export function markGuideSeen(): void {
  localStorage.setItem(GUIDE_SEEN_KEY, '1');
}

export function storedLastFolder(): string | null {
  return localStorage.getItem(LAST_FOLDER_KEY);
}

export function storeLastFolder(path: string): void {
  localStorage.setItem(LAST_FOLDER_KEY, path);
}

/** The folder's own name: the text after the last "/" or "\", or the whole path when that is empty. */
export function folderName(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  return name === '' ? path : name;
}
