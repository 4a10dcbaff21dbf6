// The shell's benchmarks, in the page of the real shell with a stand-in
// command layer (build/tavrek-shell-bench):
//   - 1,000 command round trips from the page, one after another (goal: 2 s);
//   - a regroup reply for 100,000 photos delivered and parsed in the page
//     (goal: 1.5 s).
// Each figure is the median of several runs, timed inside the page. The
// reference beside each is measured in the same page: a round trip through a
// resolved promise, and JSON.parse of the same reply text already in the page.
import path from 'node:path';
import { buildDir, startApp } from '../lib/app.mjs';

const RUNS = 7;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const app = await startApp({ binary: path.join(buildDir, 'tavrek-shell-bench') });
try {
  const trips = [];
  for (let i = 0; i < RUNS; ++i) {
    trips.push(
      await app.browser.executeAsync((done) => {
        const h = window.webkit.messageHandlers.tavrek;
        const t0 = performance.now();
        (async () => {
          for (let i = 0; i < 1000; ++i) JSON.parse(await h.postMessage({ cmd: 'echo', args: JSON.stringify({ i }) }));
          done(performance.now() - t0);
        })();
      }),
    );
  }
  const promiseRef = await app.browser.executeAsync((done) => {
    const t0 = performance.now();
    (async () => {
      for (let i = 0; i < 1000; ++i) JSON.parse(await Promise.resolve(JSON.stringify({ i })));
      done(performance.now() - t0);
    })();
  });

  // The first regroup also makes the stand-in's reply; it is not timed.
  const size = await app.browser.executeAsync((done) => {
    window.webkit.messageHandlers.tavrek
      .postMessage({ cmd: 'regroup', args: JSON.stringify({ count: 100000 }) })
      .then((text) => { window.__benchText = text; done(text.length); });
  });
  const regroups = [];
  const parses = [];
  for (let i = 0; i < RUNS; ++i) {
    const [delivered, photos] = await app.browser.executeAsync((done) => {
      const t0 = performance.now();
      window.webkit.messageHandlers.tavrek
        .postMessage({ cmd: 'regroup', args: JSON.stringify({ count: 100000 }) })
        .then((text) => {
          const result = JSON.parse(text);
          done([performance.now() - t0, result.photos.length]);
        });
    });
    if (photos !== 100000) throw new Error(`regroup gave ${photos} photos`);
    regroups.push(delivered);
    parses.push(await app.browser.execute(() => {
      const t0 = performance.now();
      JSON.parse(window.__benchText);
      return performance.now() - t0;
    }));
  }

  const rt = median(trips);
  const rg = median(regroups);
  const parse = median(parses);
  console.log(`1,000 command round trips: median ${rt.toFixed(0)} ms of ${RUNS} runs (goal 2000 ms; ` +
    `${(rt / 2000).toFixed(2)} of the goal; resolved-promise reference ${promiseRef.toFixed(1)} ms)`);
  console.log(`regroup reply, 100,000 photos, ${(size / 1e6).toFixed(1)} MB: median ${rg.toFixed(0)} ms delivered and parsed ` +
    `of ${RUNS} runs (goal 1500 ms; ${(rg / 1500).toFixed(2)} of the goal; JSON.parse alone ${parse.toFixed(0)} ms, ` +
    `delivery/parse ratio ${(rg / parse).toFixed(2)})`);
  const ok = rt <= 2000 && rg <= 1500;
  console.log(ok ? 'bench goals met' : 'bench goals MISSED');
  process.exitCode = ok ? 0 : 1;
} finally {
  await app.stop();
}
