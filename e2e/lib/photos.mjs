// Small photo folders made on the spot with ImageMagick.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';

/** Writes a JPEG of `width` x `height` with a gradient of `colors` at `file`. */
export function makePhoto(file, { width = 320, height = 240, colors = 'skyblue-navy' } = {}) {
  mkdirSync(path.dirname(file), { recursive: true });
  execFileSync('convert', ['-size', `${width}x${height}`, `gradient:${colors}`, '-quality', '85', file]);
  return file;
}
