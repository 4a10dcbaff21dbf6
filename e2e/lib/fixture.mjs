// The photo folder of the user journeys, built once by fixture/make-fixture.sh
// and copied afresh for every journey that moves files.
//
//   const fx = fixture();                 // builds e2e/out/fixture once per script version
//   const copy = photoCopy(fx);           // a fresh copy with its own cloud-only list
//   copy.photos, copy.attributes, copy.env // env: TAVREK_TEST_ATTRIBUTES and PATH for the program
//   copy.remove()                          // in the journey's after(): only its own copy
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { constants, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const e2eDir = path.resolve(here, '..');
const script = path.join(e2eDir, 'fixture', 'make-fixture.sh');
export const fixtureDir = path.join(e2eDir, 'out', 'fixture');

let built = null;

/** Builds the fixture unless the one in e2e/out was made by the same script; returns its expectations. */
export function fixture() {
  if (built) return built;
  const version = createHash('sha256').update(readFileSync(script)).digest('hex');
  const stamp = path.join(fixtureDir, '.script-sha256');
  if (!existsSync(stamp) || readFileSync(stamp, 'utf8') !== version) {
    execFileSync('bash', [script, fixtureDir], { stdio: ['ignore', 'ignore', 'inherit'] });
    writeFileSync(stamp, version);
  }
  built = { dir: fixtureDir, ...JSON.parse(readFileSync(path.join(fixtureDir, 'expect.json'), 'utf8')) };
  return built;
}

const copies = [];

/**
 * A fresh copy of the photo folder (links stay links) in a temporary folder,
 * with its own cloud-only list naming the copy's placeholders. `env` puts the
 * stand-in brctl first on PATH and points the program at that list.
 */
export function photoCopy(fx = fixture()) {
  const root = mkdtempSync(path.join(os.tmpdir(), 'tavrek-photos-'));
  copies.push(root);
  const photos = path.join(root, 'photos');
  execFileSync('cp', ['-a', path.join(fx.dir, 'photos'), photos]);
  const attributes = path.join(root, 'attributes');
  writeFileSync(attributes, fx.cloud.map((rel) => `400000 ${path.join(photos, rel)}\n`).join(''));
  const bin = path.join(fx.dir, 'bin');
  return {
    root,
    photos,
    attributes,
    abs: (rel) => path.join(photos, rel),
    env: { TAVREK_TEST_ATTRIBUTES: attributes, PATH: `${bin}:${process.env.PATH}` },
    remove: () => removeCopies(root),
  };
}

/**
 * A folder of `count` photos, all copies of one fixture photo, for a scan that
 * lasts long enough to be stopped. Copies, not hard links: a scan lists a file
 * once, whatever number of paths name it. Cloned where the file system can.
 */
export function manyPhotos(count, fx = fixture()) {
  const root = mkdtempSync(path.join(os.tmpdir(), 'tavrek-many-'));
  copies.push(root);
  // Cloned from a copy inside the folder: the fixture may lie on another file system.
  const source = path.join(root, 'source.jpg');
  copyFileSync(path.join(fx.dir, 'photos', fx.slowSource), source);
  for (let i = 0; i < count; i += 500) {
    const dir = path.join(root, `batch-${String(i / 500).padStart(3, '0')}`);
    mkdirSync(dir);
    for (let j = i; j < Math.min(count, i + 500); j++) copyFileSync(source, path.join(dir, `IMG_${String(j).padStart(5, '0')}.jpg`), constants.COPYFILE_FICLONE);
  }
  rmSync(source);
  return root;
}

/**
 * Removes the given copies (folders made here), or every copy made in this
 * process when none is given. Journeys remove only their own: mocha builds every
 * journey's copy before the first journey runs.
 */
export function removeCopies(...roots) {
  const gone = roots.length ? roots : [...copies];
  for (const root of gone) {
    rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    copies.splice(copies.indexOf(root), 1);
  }
}
