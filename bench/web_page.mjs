// The web page's figures: the time from the page's load event to the
// sample's first frame (median of RUNS cold loads), the gzip-compressed size
// of its code, and how the page fares while the worker loads 32,767 records
// (6.7 MB). Needs scripts/build-web.sh and `npm ci` in tests/web.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { chooseFile, launchBrowser, readSample, servePage, top, waitForRun } from '../tests/web/browser.mjs';

const runs = Number(process.env.RUNS || 15);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];

const web = join(top, 'build', 'web');
const gzipped = (name) => gzipSync(readFileSync(join(web, name)), { level: 9 }).length;
const kib = (bytes) => (bytes / 1024).toFixed(1);
const code = gzipped('keldoran.wasm') + gzipped('keldoran.js');
const page = gzipped('page.js') + gzipped('picture-shape.js') + gzipped('worker.js') + gzipped('index.html') + gzipped('page.css');

const server = servePage();
const address = await server.address;
const chromium = await launchBrowser();
try {
  const firstFrames = [];
  for (let i = 0; i < runs; i += 1) {
    // A context of its own each time: nothing comes from the cache.
    const context = await chromium.browser.createBrowserContext();
    const tab = await context.newPage();
    await tab.goto(address);
    await waitForRun(tab, 1);
    firstFrames.push(await tab.evaluate(() => {
      const [navigation] = performance.getEntriesByType('navigation');
      const [frame] = performance.getEntriesByName('keldoran-first-frame');
      return frame.startTime - navigation.loadEventStart;
    }));
    await context.close();
  }

  const work = mkdtempSync(join(tmpdir(), 'keldoran-bench-'));
  const lines = readSample().toString('latin1').split('\r\n').filter((line) => line !== '');
  const big = join(work, 'rows-32767.dat');
  writeFileSync(big, `${Array.from({ length: 32767 }, (_, i) => lines[i % lines.length]).join('\r\n')}\r\n`);
  const tab = await chromium.browser.newPage();
  await tab.goto(address);
  await waitForRun(tab, 1);
  const loads = [];
  const stalls = [];
  for (let i = 0; i < 5; i += 1) {
    // The page's own thread ticks every 5 ms; its longest gap while the
    // worker loads is the longest the page did not answer.
    await tab.evaluate(() => {
      window.ticks = { last: performance.now(), longest: 0 };
      window.ticker = setInterval(() => {
        const now = performance.now();
        window.ticks.longest = Math.max(window.ticks.longest, now - window.ticks.last);
        window.ticks.last = now;
      }, 5);
    });
    const began = Date.now();
    await chooseFile(tab, big);
    loads.push(Date.now() - began);
    stalls.push(await tab.evaluate(() => {
      clearInterval(window.ticker);
      return window.ticks.longest;
    }));
  }
  rmSync(work, { recursive: true, force: true });

  console.log(`first frame after the load event, median of ${runs} cold loads: ${median(firstFrames).toFixed(1)} ms (slowest ${Math.max(...firstFrames).toFixed(1)} ms; target 200 ms)`);
  console.log(`code, gzip -9: keldoran.wasm + keldoran.js ${kib(code)} KiB (target 256 KiB); page, worker, HTML and CSS ${kib(page)} KiB more`);
  console.log(`32,767 records (6.7 MB) chosen to frame shown, median of 5: ${median(loads)} ms; longest the page went without a 5 ms tick meanwhile: ${Math.max(...stalls).toFixed(1)} ms at most`);
} finally {
  await chromium.close();
  server.stop();
}
