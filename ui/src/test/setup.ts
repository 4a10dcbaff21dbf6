import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';
import { fakeShell } from './fakeShell';

// The document holds the dialogs' own layer beside the page, as the window's does.
const overlays = document.createElement('div');
overlays.id = 'overlays';
document.body.append(overlays);

afterEach(() => {
  cleanup();
  fakeShell.reset();
  window.localStorage.clear();
});
