// Starts the program under WebKitWebDriver and hands back a WebDriver session.
//
// Every start gets a fresh temporary HOME and XDG_DATA_HOME, so the page's
// storage, the previews and the trash begin empty. The driver is started per
// session with that environment; the program inherits it from the driver.
//
//   const app = await startApp();           // build/tavrek --automation
//   await app.invoke('list_trash');          // the page's own command channel
//   await app.stop();
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { remote } from 'webdriverio';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoDir = path.resolve(here, '..', '..');
export const buildDir = process.env.TAVREK_BUILD_DIR ?? path.join(repoDir, 'build');
export const appIdentifier = 'com.quelvane.tavrek';

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

async function waitForPort(port, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const ok = await new Promise((resolve) => {
      const s = net.connect(port, '127.0.0.1');
      s.once('connect', () => { s.destroy(); resolve(true); });
      s.once('error', () => resolve(false));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`WebKitWebDriver did not listen on ${port}`);
}

/**
 * Starts one program with its own driver and returns the session and helpers.
 * options.binary: the program (default build/tavrek); options.args: extra
 * arguments after --automation; options.env: extra environment;
 * options.automation: false starts the program without --automation (the
 * session request then fails after options.sessionTimeout ms).
 */
export async function startApp(options = {}) {
  const binary = options.binary ?? path.join(buildDir, 'tavrek');
  const home = mkdtempSync(path.join(os.tmpdir(), 'tavrek-e2e-'));
  const dataHome = path.join(home, 'data');
  mkdirSync(dataHome, { recursive: true });
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: dataHome,
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    MESA_SHADER_CACHE_DISABLE: 'true',
    ...options.env,
  };
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let driverLog = '';
  driver.stderr.on('data', (d) => {
    driverLog += d;
    if (process.env.TAVREK_E2E_VERBOSE) process.stderr.write(d);
  });
  let browser;
  try {
    await waitForPort(port, 10000);
    browser = await remote({
      hostname: '127.0.0.1',
      port,
      path: '/',
      logLevel: 'silent',
      connectionRetryTimeout: options.sessionTimeout ?? 30000,
      connectionRetryCount: 0,
      capabilities: {
        browserName: 'tavrek',
        'wdio:enforceWebDriverClassic': true,
        'webkitgtk:browserOptions': { binary, args: [...(options.automation === false ? [] : ['--automation']), ...(options.args ?? [])] },
      },
    });
  } catch (err) {
    driver.kill();
    rmSync(home, { recursive: true, force: true });
    throw new Error(`could not start ${binary}: ${err.message}\n${driverLog}`);
  }

  const app = {
    browser,
    home,
    dataHome,
    localFolder: path.join(dataHome, appIdentifier),

    /** Waits until the page's document has loaded. */
    async ready() {
      await browser.waitUntil(
        async () => (await browser.execute(() => document.readyState === 'complete' && !!window.__tavrek)),
        { timeout: 15000, interval: 50 },
      );
    },

    /** Sends a command the way the page does; resolves {ok: value} or {err: text}. */
    async invoke(cmd, args = {}) {
      return browser.executeAsync((cmd, args, done) => {
        window.webkit.messageHandlers.tavrek
          .postMessage({ cmd, args: JSON.stringify(args) })
          .then((reply) => done({ ok: JSON.parse(reply) }), (e) => done({ err: String(e && e.message !== undefined ? e.message : e) }));
      }, cmd, args);
    },

    /** Starts recording the payloads of `event` in the page. */
    async record(event) {
      await browser.execute((event) => {
        window.__e2e = window.__e2e ?? {};
        const seen = (window.__e2e[event] = []);
        const handlers = window.__tavrek.handlers;
        if (!handlers.has(event)) handlers.set(event, new Set());
        handlers.get(event).add((e) => seen.push(e.payload));
      }, event);
    },

    /** The payloads of `event` recorded so far. */
    async recorded(event) {
      return browser.execute((event) => (window.__e2e && window.__e2e[event]) || [], event);
    },

    /** Loads `url` as an image in the page; resolves 'load' or 'error'. */
    async loadImage(url) {
      return browser.executeAsync((url, done) => {
        const img = new Image();
        img.onload = () => done(img.naturalWidth > 0 ? 'load' : 'error');
        img.onerror = () => done('error');
        img.src = url;
      }, url);
    },

    async stop() {
      try {
        await browser.deleteSession();
      } catch {
        // The program may already be gone; the driver goes next either way.
      }
      driver.kill();
      await new Promise((r) => (driver.exitCode !== null ? r() : driver.once('exit', r)));
      // The web process may outlive the driver for a moment; a temporary
      // folder it still writes to is left to the system rather than failing.
      try {
        rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
      } catch {
        setTimeout(() => rmSync(home, { recursive: true, force: true }), 2000).unref();
      }
    },
  };
  await app.ready();
  return app;
}

/** The asset-protocol URL of a path, as the page's shell module builds it. */
export function convertFileSrc(p) {
  return 'asset://localhost/' + encodeURIComponent(p);
}
