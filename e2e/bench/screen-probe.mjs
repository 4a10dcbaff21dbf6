// What the window shows, read from the X server (screen_probe.c): the camera
// bench judges a picture drawn when its place on the screen holds it, after the
// web view has decoded, painted and composited it, not when its element says
// it has loaded.
//
//   const probe = await startProbe();
//   await probe.calibrate(t);            // where the page's viewport is on the screen
//   probe.resume(); ...; const frames = await probe.pause();
//
// A frame is { t (ms since the epoch), cols, rows, tiles } with TILE-pixel
// tiles of four bytes each: mean red, green, blue and the spread of the luma.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const TILE = 16;

function probeBinary() {
  const source = path.join(here, 'screen_probe.c');
  const dir = path.join(here, '..', 'out');
  const binary = path.join(dir, 'screen-probe');
  if (!existsSync(binary) || statSync(binary).mtimeMs < statSync(source).mtimeMs) {
    mkdirSync(dir, { recursive: true });
    execFileSync('cc', ['-O2', '-Wall', '-Wextra', '-Werror', '-o', binary, source, '-lX11', '-lXext', '-lm'], { stdio: 'inherit' });
  }
  return binary;
}

export async function startProbe() {
  const child = spawn(probeBinary(), [], { stdio: ['pipe', 'pipe', 'inherit'] });
  let buffered = Buffer.alloc(0);
  let frames = [];
  let paused = null;
  const listeners = new Set();
  child.stdout.on('data', (chunk) => {
    buffered = buffered.length ? Buffer.concat([buffered, chunk]) : chunk;
    for (;;) {
      if (buffered.length < 12) break;
      const t = buffered.readDoubleLE(0);
      const cols = buffered.readUInt16LE(8);
      const rows = buffered.readUInt16LE(10);
      const size = 12 + cols * rows * 4;
      if (buffered.length < size) break;
      if (cols === 0) {
        const done = paused;
        paused = null;
        done?.(frames);
      } else {
        frames.push({ t, cols, rows, tiles: new Uint8Array(buffered.subarray(12, size)) });
        for (const l of listeners) l();
      }
      buffered = buffered.subarray(size);
    }
  });
  const send = (line) => child.stdin.write(`${line}\n`);
  const probe = {
    /** The viewport's place on the screen, in screen pixels: x, y, width, height. */
    viewport: null,
    get frames() {
      return frames;
    },
    region(x, y, w, h) {
      send(`region ${Math.round(x)} ${Math.round(y)} ${Math.round(w)} ${Math.round(h)}`);
    },
    /** Starts grabbing anew; the frames of the grab before are let go. */
    resume() {
      frames = [];
      send('resume');
    },
    /** Stops grabbing; resolves with the frames since resume(). */
    pause() {
      return new Promise((resolve) => {
        paused = resolve;
        send('pause');
      });
    },
    /** Resolves once `test()` is true after a new frame, or with false after `timeout` ms. */
    waitFrames(test, timeout) {
      return new Promise((resolve) => {
        const end = setTimeout(() => finish(false), timeout);
        const check = () => {
          if (test()) finish(true);
        };
        const finish = (ok) => {
          clearTimeout(end);
          listeners.delete(check);
          resolve(ok);
        };
        listeners.add(check);
        check();
      });
    },
    /** One frame of the region as it is now. */
    async grabOne() {
      probe.resume();
      await probe.waitFrames(() => frames.length >= 2, 5000);
      const all = await probe.pause();
      return all[all.length - 1];
    },
    /**
     * Finds the page's viewport on the screen: a marker of a colour no page
     * uses is laid over the whole viewport and looked for on the whole screen,
     * then its corner is found to the pixel by shifting the grabbed region.
     */
    async calibrate(t) {
      const screen = execFileSync('xdpyinfo', [], { encoding: 'utf8' }).match(/dimensions:\s+(\d+)x(\d+)/);
      const [sw, sh] = [Number(screen[1]), Number(screen[2])];
      const inner = await t.run(() => {
        const m = document.createElement('div');
        m.id = '__probe-marker';
        m.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:#ff00fe;pointer-events:none';
        document.body.append(m);
        return { w: innerWidth, h: innerHeight };
      });
      const magenta = (f, i) => f.tiles[4 * i] > 250 && f.tiles[4 * i + 1] < 5 && f.tiles[4 * i + 2] > 249 && f.tiles[4 * i + 3] < 1;
      try {
        let coarse = null;
        for (let attempt = 0; attempt < 50 && !coarse; attempt++) {
          probe.region(0, 0, sw, sh);
          const f = await probe.grabOne();
          let x0 = Infinity, y0 = Infinity, x1 = -1;
          for (let ty = 0; ty < f.rows; ty++)
            for (let tx = 0; tx < f.cols; tx++)
              if (magenta(f, ty * f.cols + tx)) (x0 = Math.min(x0, tx)), (y0 = Math.min(y0, ty)), (x1 = Math.max(x1, tx));
          if (x1 >= 0 && (x1 - x0 + 1) * TILE >= inner.w - 2 * TILE) coarse = { x: x0 * TILE, y: y0 * TILE };
          else await new Promise((r) => setTimeout(r, 100));
        }
        if (!coarse) throw new Error('the page is nowhere on the screen');
        // The marker's corner lies less than a tile before the first whole tile
        // of it; the smallest offset whose first tile is still whole is the corner.
        const corner = async (axis) => {
          let best = axis === 'x' ? coarse.x : coarse.y;
          for (let d = 1; d < TILE; d++) {
            const x = axis === 'x' ? coarse.x - d : coarse.x;
            const y = axis === 'y' ? coarse.y - d : coarse.y;
            if (x < 0 || y < 0) break;
            probe.region(x, y, 4 * TILE, 4 * TILE);
            const f = await probe.grabOne();
            if (!magenta(f, f.cols + 1) || !magenta(f, axis === 'x' ? f.cols : 1)) break;
            best = axis === 'x' ? x : y;
          }
          return best;
        };
        const x = await corner('x');
        const y = await corner('y');
        probe.viewport = { x, y, w: Math.min(inner.w, sw - x), h: Math.min(inner.h, sh - y) };
        // The pointer is put off the window: no hover state or tooltip on the pictures.
        execFileSync('xdotool', ['mousemove', String(sw - 1), String(sh - 1)]);
        probe.region(x, y, probe.viewport.w, probe.viewport.h);
        return probe.viewport;
      } finally {
        await t.run(() => document.getElementById('__probe-marker')?.remove());
      }
    },
    stop() {
      send('quit');
      child.stdin.end();
    },
  };
  return probe;
}

// ---- Reading frames: rects are in the viewport's CSS pixels (scale 1 under Xvfb).

/** The tiles lying wholly inside `rect` shrunk by `inset` of its size on each side. */
export function tilesIn(frame, rect, inset = 0.08) {
  const x0 = rect.x + rect.w * inset, x1 = rect.x + rect.w * (1 - inset);
  const y0 = rect.y + rect.h * inset, y1 = rect.y + rect.h * (1 - inset);
  const out = [];
  for (let ty = Math.ceil(y0 / TILE); (ty + 1) * TILE <= y1 && ty < frame.rows; ty++)
    for (let tx = Math.ceil(x0 / TILE); (tx + 1) * TILE <= x1 && tx < frame.cols; tx++) if (tx >= 0 && ty >= 0) out.push(ty * frame.cols + tx);
  return out;
}

/**
 * Whether the picture at `rect` is drawn: most of its tiles differ from the
 * empty frame's colour `ground` ([r, g, b]) or carry any detail. A picture
 * that is still decoding leaves its frame flat in exactly that colour; even a
 * pale, flat photo differs from it by a few levels somewhere in most tiles.
 */
export function painted(frame, rect, ground, share = 0.8) {
  const tiles = tilesIn(frame, rect);
  if (tiles.length === 0) return true;
  let drawn = 0;
  for (const i of tiles) {
    const p = frame.tiles.subarray(4 * i, 4 * i + 4);
    const off = Math.max(Math.abs(p[0] - ground[0]), Math.abs(p[1] - ground[1]), Math.abs(p[2] - ground[2]));
    if (off >= 3 || p[3] >= 1) drawn++;
  }
  return drawn >= share * tiles.length;
}

/** The share of the tiles of `rect` (the whole frame when null) that differ between two frames. */
export function changedShare(a, b, rect = null, level = 2) {
  const tiles = rect ? tilesIn(a, rect, 0) : Array.from({ length: a.cols * a.rows }, (_, i) => i);
  if (tiles.length === 0) return 0;
  let changed = 0;
  for (const i of tiles) {
    const d = Math.max(
      Math.abs(a.tiles[4 * i] - b.tiles[4 * i]),
      Math.abs(a.tiles[4 * i + 1] - b.tiles[4 * i + 1]),
      Math.abs(a.tiles[4 * i + 2] - b.tiles[4 * i + 2]),
      Math.abs(a.tiles[4 * i + 3] - b.tiles[4 * i + 3]),
    );
    if (d > level) changed++;
  }
  return changed / tiles.length;
}
