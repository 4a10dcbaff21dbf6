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

/**
 * Writes `count` small JPEGs under `dir` in `sets` look-alike sets (one plasma
 * picture per set, each copy a little brighter or darker), named as a camera
 * names them, so that a regroup's reply has the size of a real folder's.
 * ImageMagick runs on every core; returns the file paths.
 */
export function makeLookAlikeFolder(dir, { count, sets }) {
  mkdirSync(dir, { recursive: true });
  const script = `
    set -e
    cd "$1"
    for s in $(seq 1 "$3"); do convert -size 160x120 -seed "$s" plasma:fractal -blur 0x1 ".base$s.png"; done
    seq 0 $(($2 - 1)) | xargs -P "$(nproc)" -I{} sh -c '
      s=$(( {} % '"$3"' + 1 ))
      convert ".base$s.png" -modulate $(( 95 + {} % 10 )) -quality 85 "$(printf "IMG_20240612_%06d_lakeside.jpg" {})"'
    rm -f .base*.png
  `;
  execFileSync('bash', ['-c', script, 'make', dir, String(count), String(sets)], { stdio: ['ignore', 'ignore', 'inherit'] });
  return Array.from({ length: count }, (_, i) => path.join(dir, `IMG_20240612_${String(i).padStart(6, '0')}_lakeside.jpg`));
}
