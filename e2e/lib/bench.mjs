// What the window benches share: the web process's figures, the back end's
// own scan time as a reference, and a drop timed until its results are drawn.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { buildDir } from './app.mjs';

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/**
 * The back end alone, as the bench program runs it: scan and regroup, cold, in
 * seconds. The bench program beside `binary` is used when there is one, so that
 * a saved build is measured against its own back end.
 */
export function backEndSeconds(folder, binary) {
  const beside = binary && path.join(path.dirname(binary), 'tavrek-bench');
  const bench = beside && existsSync(beside) ? beside : path.join(buildDir, 'tavrek-bench');
  const home = mkdtempSync(path.join(os.tmpdir(), 'tavrek-bench-home-'));
  try {
    const out = execFileSync(bench, ['scan', folder], {
      env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data') },
      encoding: 'utf8',
      maxBuffer: 64 << 20,
    });
    const r = JSON.parse(out.trim().split('\n').pop());
    return r.scan_seconds + r.regroup_seconds;
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

/** The web process of the program started with `home`: found by its environment. */
export function webProcess(home) {
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (!readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces')) continue;
      if (readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)) return pid;
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  throw new Error(`no web process with HOME=${home}`);
}

/** A figure of /proc/PID/status in kB, such as VmHWM or VmRSS. */
export const statusKb = (pid, key) => Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`${key}:\\s+(\\d+)`))[1]);

/** User and system CPU time of a process so far, in seconds. */
export const cpuSeconds = (pid) => {
  const f = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(f[11]) + Number(f[12])) / 100;
};

/** Drops `folder` on the window; resolves with the ms until its results view is drawn. */
export async function dropToResults(t, folder) {
  await t.run((dropped) => {
    window.__tResults = null;
    const t0 = performance.now();
    const check = () => {
      if (document.querySelector('main.results .tabs'))
        requestAnimationFrame(() => requestAnimationFrame(() => (window.__tResults = performance.now() - t0)));
      else setTimeout(check, 5);
    };
    window.__tavrek.emit('tavrek://drag-drop', { type: 'drop', paths: [dropped] });
    check();
  }, folder);
  return t.until(() => window.__tResults, [], { timeout: 900000, message: 'no results view' });
}
