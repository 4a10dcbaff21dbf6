import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';
import { fakeShell } from './fakeShell';

afterEach(() => {
  cleanup();
  fakeShell.reset();
  window.localStorage.clear();
});
