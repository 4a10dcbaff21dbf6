// Starting the program again while it runs: one copy per data folder.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { buildDir, startApp } from '../lib/app.mjs';

// Runs the program with `args` in `env` until it ends; a start that is still
// running after `limitMs` is stopped and reported as such.
function runToEnd(args, env, limitMs = 60000) {
  return new Promise((resolve) => {
    const child = spawn(path.join(buildDir, 'tavrek'), args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => child.kill('SIGKILL'), limitMs);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stderr });
    });
  });
}

describe('user: a second start', function () {
  let app;

  before(async function () {
    app = await startApp();
  });
  after(async function () {
    await app?.stop();
  });

  for (const args of [[], ['--automation']]) {
    it(`ends at once with status 0 and leaves the running copy as it was (${args.join(' ') || 'no arguments'})`, async function () {
      const env = { ...process.env, HOME: app.home, XDG_DATA_HOME: app.dataHome, MESA_SHADER_CACHE_DISABLE: 'true' };
      const second = await runToEnd(args, env);
      assert.deepEqual({ code: second.code, signal: second.signal }, { code: 0, signal: null }, second.stderr);
      assert.deepEqual(await app.invoke('list_trash'), { ok: [] });
      assert.equal(await app.browser.getTitle(), 'Tavrek');
    });
  }

  it('does not keep a copy with a data folder of its own from running', async function () {
    const other = await startApp();
    try {
      assert.deepEqual(await other.invoke('list_trash'), { ok: [] });
      assert.deepEqual(await app.invoke('list_trash'), { ok: [] });
    } finally {
      await other.stop();
    }
  });
});
