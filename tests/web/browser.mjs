// Shared by the page tests and the page benchmark: the page served on
// 127.0.0.1 by scripts/serve-web.sh, Debian's chromium driven headless, and
// the screen as keldoran-render writes it.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import puppeteer from 'puppeteer-core';
import { PNG } from 'pngjs';

export const top = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const render = process.env.KELDORAN_RENDER || join(top, 'build', 'web-native', 'bin', 'keldoran-render');

// The server prints its address once it listens.
export function servePage() {
  const server = spawn(join(top, 'scripts', 'serve-web.sh'), [], {
    env: { ...process.env, PORT: '0' },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const address = new Promise((resolve, reject) => {
    createInterface({ input: server.stdout }).once('line', resolve);
    server.once('exit', (code) => reject(new Error(`serve-web.sh ended with ${code}`)));
  });
  return { address, stop: () => server.kill() };
}

// The machine's network is closed: nothing may try to reach it.
export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'keldoran-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`,
  ];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args,
  });
  return {
    browser,
    close: async () => {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

export async function openPage(browser, address) {
  const page = await browser.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  await page.goto(address);
  await waitForRun(page, 1);
  return { page, requests };
}

// Until run `run` has shown its frame.
export async function waitForRun(page, run) {
  await page.waitForFunction(
    (wanted) => window.keldoranPage.runs >= wanted && document.body.dataset.state !== 'loading',
    { timeout: 30000 },
    run,
  );
  return page.evaluate(() => document.body.dataset.state);
}

// Gives the page a file through its file input and waits for the frame.
export async function chooseFile(page, path) {
  const runs = await page.evaluate(() => window.keldoranPage.runs);
  const session = await page.createCDPSession();
  const { root } = await session.send('DOM.getDocument');
  const { nodeId } = await session.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#file' });
  // Straight to the browser, which does not check the path: a file that
  // has gone missing must reach the page too.
  await session.send('DOM.setFileInputFiles', { nodeId, files: [path] });
  await session.detach();
  return waitForRun(page, runs + 1);
}

// The screen's 320x200 pixels as the page holds them, RGBA.
export async function canvasPixels(page) {
  const bytes = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
  });
  return Uint8Array.from(bytes);
}

export function decodePng(bytes) {
  const png = PNG.sync.read(bytes);
  return { width: png.width, height: png.height, rgba: new Uint8Array(png.data) };
}

// keldoran-render's screen of `path`, in palette colours.
export function renderedScreen(path) {
  return decodePng(execFileSync(render, ['-o', '-', path], { maxBuffer: 1 << 24 }));
}

// What keldoran-render says of a landscape it cannot open: the program's
// own error text.
export function nativeOpenError(path) {
  try {
    execFileSync(render, ['-o', '/dev/null', path], { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (failure) {
    // The viewer's text, without the system's reason the tool adds.
    return failure.stderr.toString().trim().slice(`keldoran-render: ${path}: `.length).replace(/ \(.*\)$/, '');
  }
  throw new Error(`keldoran-render opened ${path}`);
}

// The first pixels that differ, as "x,y page rgba / expected rgba".
export function pixelDifferences(actual, expected, width = 320) {
  const found = [];
  for (let i = 0; i < expected.length; i += 4) {
    for (let c = 0; c < 4; c += 1) {
      if (actual[i + c] !== expected[i + c]) {
        const at = i / 4;
        found.push(`${at % width},${Math.floor(at / width)} ${actual.slice(i, i + 4)} / ${expected.slice(i, i + 4)}`);
        break;
      }
    }
  }
  return found;
}

export const sample = join(top, 'examples', 'keldoran.dat');
export const readSample = () => readFileSync(sample);
