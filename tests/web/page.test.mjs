// The web page in a real browser: every fixture screen against
// keldoran-render's, the key wait and the end, the error report, the saved
// PNG, the fitted picture.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  canvasPixels, chooseFile, decodePng, launchBrowser, nativeOpenError, openPage, pixelDifferences,
  readSample, renderedScreen, sample, servePage, top, waitForRun,
} from './browser.mjs';

const fixtures = mkdtempSync(join(tmpdir(), 'keldoran-web-'));
const fixture = (name, bytes) => {
  const path = join(fixtures, name);
  writeFileSync(path, bytes);
  return path;
};
const sampleRecords = readSample().toString('latin1').split('\r\n').filter((line) => line !== '');
const records = (count) => Array.from({ length: count }, (_, i) => sampleRecords[i % sampleRecords.length]).join('\r\n');

// A pair that is not hexadecimal in row 41 and the file cut off inside
// row 120.
function damaged() {
  const text = records(200).split('');
  text[40 * 205 + 77] = 'G';
  return text.join('').slice(0, 119 * 205 + 131);
}

// How each run is ended varies, so every way to end the wait is met.
const screens = [
  { name: 'the golden file', path: join(top, 'tests', 'data', 'golden.dat'), end: 'Shift' },
  { name: 'the sample', path: sample, end: 'x' },
  { name: 'a damaged file', path: fixture('damaged.dat', damaged()), end: 'tap' },
  { name: 'a field past 32766 bytes (error 5)', path: fixture('long-field.dat', `${records(10)}\r\n${'7'.repeat(40000)}`), end: 'Control' },
  { name: 'an empty file', path: fixture('empty.dat', ''), end: 'Enter' },
  { name: '32,767 records', path: fixture('rows-32767.dat', `${records(32767)}\r\n`), end: 'Alt' },
];

let server;
let chromium;
let address;

before(async () => {
  server = servePage();
  address = await server.address;
  chromium = await launchBrowser();
});
after(async () => {
  await chromium?.close();
  server?.stop();
  rmSync(fixtures, { recursive: true, force: true });
});

async function endWait(page, how) {
  if (how === 'tap') await page.click('#screen');
  else await page.keyboard.press(how);
  await page.waitForFunction(() => document.body.dataset.state === 'ended', { timeout: 5000 });
}

async function assertEnded(page) {
  const pixels = await canvasPixels(page);
  const lit = pixels.filter((value, i) => i % 4 !== 3 && value !== 0).length;
  assert.equal(lit, 0, 'the end is a black screen');
  assert.equal(await page.$eval('#end-line', (line) => line.hidden), false, 'the end says how to go on');
}

describe('the page', () => {
  it('opens on the sample as keldoran-render shows it, loading nothing from outside its folder', async () => {
    const { page, requests } = await openPage(chromium.browser, address);
    assert.deepEqual(pixelDifferences(await canvasPixels(page), renderedScreen(sample).rgba).slice(0, 5), []);
    assert.deepEqual(requests.filter((url) => !url.startsWith(address)), []);
    const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (meta) => meta.content);
    assert.match(policy, /default-src 'none'/);
    await page.close();
  });

  it('shows every landscape as keldoran-render does, and ends on any key or a tap', async (t) => {
    const { page } = await openPage(chromium.browser, address);
    for (const { name, path, end } of screens) {
      await t.test(`${name}, ended by ${end}`, async () => {
        assert.equal(await chooseFile(page, path), 'waiting');
        const expected = renderedScreen(path);
        const differences = pixelDifferences(await canvasPixels(page), expected.rgba);
        assert.deepEqual(differences.slice(0, 5), [], `${differences.length} of 64000 pixels differ`);
        await endWait(page, end);
        await assertEnded(page);
      });
    }
    await page.close();
  });

  it('runs a file dropped on the picture', async () => {
    const { page } = await openPage(chromium.browser, address);
    const golden = join(top, 'tests', 'data', 'golden.dat');
    await page.evaluate((bytes) => {
      const dropped = new DataTransfer();
      dropped.items.add(new File([new Uint8Array(bytes)], 'golden.dat'));
      document.getElementById('screen').dispatchEvent(new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true }));
    }, Array.from(readFileSync(golden)));
    assert.equal(await waitForRun(page, 2), 'waiting');
    assert.deepEqual(pixelDifferences(await canvasPixels(page), renderedScreen(golden).rgba).slice(0, 5), []);
    await page.close();
  });

  it('draws the program\'s own report for a file that cannot be opened', async () => {
    const { page } = await openPage(chromium.browser, address);
    const missing = join(fixtures, 'gone.dat');
    assert.equal(await chooseFile(page, missing), 'waiting');
    const output = await page.evaluate(() => window.keldoranPage.output);
    assert.match(output, /^\r\n[A-Za-z ]+ in line 0 of module KELDORAN at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$/);
    assert.equal(output.slice(2, output.indexOf(' in line 0')), nativeOpenError(missing));

    // Drawn as standard output would show it: the text from the second row
    // of text cells, 40 to a row; every other cell blank.
    const pixels = await canvasPixels(page);
    const report = output.slice(2, -2);
    for (let row = 0; row < 25; row += 1) {
      for (let column = 0; column < 40; column += 1) {
        const at = (row - 1) * 40 + column;
        const character = row >= 1 && at < report.length ? report[at] : ' ';
        let lit = 0;
        for (let y = row * 8; y < row * 8 + 8; y += 1) {
          for (let x = column * 8; x < column * 8 + 8; x += 1) lit += pixels[(y * 320 + x) * 4] !== 0 ? 1 : 0;
        }
        assert.equal(lit > 0, character !== ' ', `text cell ${row + 1},${column + 1} for ${JSON.stringify(character)}`);
      }
    }
    await endWait(page, 'Shift');
    await assertEnded(page);
    await page.close();
  });

  it('gives the program what the browser cannot read as the native file system would', async () => {
    const { page } = await openPage(chromium.browser, address);
    const folder = join(fixtures, 'a-folder');
    mkdirSync(folder);
    const cases = [
      { entry: 'directory', expected: nativeOpenError(folder) },
      { entry: 'missing', expected: nativeOpenError(join(fixtures, 'gone.dat')) },
      // Refused access is what the root user cannot meet natively; the core
      // maps it as it maps a folder.
      { entry: 'unreadable', expected: nativeOpenError(folder) },
    ];
    for (const { entry, expected } of cases) {
      const output = await page.evaluate((kind) => new Promise((resolve) => {
        const worker = new Worker('worker.js');
        worker.onmessage = ({ data }) => {
          worker.terminate();
          resolve(data.output ?? data.failure);
        };
        worker.postMessage({ id: 1, entry: { kind } });
      }), entry);
      assert.match(output, new RegExp(`^\\r\\n${expected} in line 0 of module KELDORAN at address [0-9A-F]{4}:[0-9A-F]{4}\\r\\n$`), entry);
    }
    await page.close();
  });

  it('saves the screen as a 320x200 PNG in the palette\'s colours', async () => {
    const { page } = await openPage(chromium.browser, address);
    const golden = join(top, 'tests', 'data', 'golden.dat');
    await chooseFile(page, golden);
    const downloads = join(fixtures, 'downloads');
    mkdirSync(downloads);
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
    const done = new Promise((resolve) => {
      session.on('Browser.downloadProgress', (event) => event.state === 'completed' && resolve());
    });
    await page.click('#save');
    await done;
    assert.deepEqual(readdirSync(downloads), ['golden.png']);
    const saved = decodePng(readFileSync(join(downloads, 'golden.png')));
    assert.deepEqual([saved.width, saved.height], [320, 200]);
    assert.deepEqual(pixelDifferences(saved.rgba, renderedScreen(golden).rgba).slice(0, 5), []);
    await page.close();
  });

  it('fits the picture 4:3 at the largest whole scale, centred, pixelated, again on every resize', async () => {
    const { page } = await openPage(chromium.browser, address);
    const windows = [
      { width: 800, height: 600, deviceScaleFactor: 1 },
      { width: 1920, height: 1080, deviceScaleFactor: 1 },
      { width: 700, height: 1000, deviceScaleFactor: 2 },
      { width: 1366, height: 768, deviceScaleFactor: 1.5 },
    ];
    for (const window of windows) {
      await page.setViewport(window);
      await page.waitForFunction(() => new Promise((resolve) => requestAnimationFrame(() => resolve(true))));
      const fit = await page.evaluate(() => {
        const box = (id) => {
          const { left, top, width, height } = document.getElementById(id).getBoundingClientRect();
          return { left, top, width, height };
        };
        const stage = box('stage');
        const picture = box('screen');
        return { stage, picture, rendering: getComputedStyle(document.getElementById('screen')).imageRendering };
      });
      const ratio = window.deviceScaleFactor;
      const label = JSON.stringify(window);
      // Layout rounds sizes to 1/64 of a CSS pixel.
      const scale = Math.round((fit.picture.width * ratio) / 320);
      const near = (size, wanted) => Math.abs(size * ratio - wanted) <= ratio / 64;
      assert.equal(fit.rendering, 'pixelated');
      assert.ok(near(fit.picture.width, 320 * scale), `${label}: whole scale, ${fit.picture.width} wide`);
      assert.ok(near(fit.picture.height, 240 * scale), `${label}: 4:3, ${fit.picture.height} high`);
      const room = Math.min((fit.stage.width * ratio) / 320, (fit.stage.height * ratio) / 240);
      assert.ok(scale <= room && scale + 1 > room, `${label}: scale ${scale} for room ${room}`);
      const left = fit.picture.left - fit.stage.left;
      const top = fit.picture.top - fit.stage.top;
      assert.ok(Math.abs(left - (fit.stage.width - fit.picture.width) / 2) < 1, `${label}: centred across`);
      assert.ok(Math.abs(top - (fit.stage.height - fit.picture.height) / 2) < 1, `${label}: centred down`);
    }
    await page.close();
  });

  it('has its icon: no request of the page fails', async () => {
    const page = await chromium.browser.newPage();
    const failures = [];
    page.on('response', (response) => response.status() >= 400 && failures.push(`${response.status()} ${response.url()}`));
    page.on('requestfailed', (request) => failures.push(`failed ${request.url()}`));
    await page.goto(address);
    await waitForRun(page, 1);
    const icon = await page.evaluate(async () => {
      const response = await fetch(document.querySelector('link[rel="icon"]').href);
      return { ok: response.ok, type: response.headers.get('content-type'), size: (await response.arrayBuffer()).byteLength };
    });
    assert.equal(icon.ok, true);
    assert.equal(icon.type, 'image/png');
    assert.ok(icon.size > 0);
    assert.deepEqual(failures, []);
    await page.close();
  });

  it('says what to do in words for the pointer it has', async () => {
    const cases = [
      { pointer: 'a mouse', touch: false, status: /\u2014 any key or a click on the picture ends it$/, more: /or drop one here/ },
      { pointer: 'a touch screen', touch: true, status: /\u2014 tap the picture to end it$/, more: /^Open a landscape file below to view another\.$/ },
    ];
    for (const { pointer, touch, status, more } of cases) {
      const page = await chromium.browser.newPage();
      await page.setViewport({ width: 800, height: 600, hasTouch: touch, isMobile: touch });
      await page.goto(address);
      await waitForRun(page, 1);
      assert.equal(await page.evaluate(() => matchMedia('(pointer: coarse)').matches), touch, pointer);
      assert.match(await page.$eval('#status', (line) => line.textContent), status, pointer);
      await endWait(page, 'tap');
      assert.match(await page.$eval('#end-line', (line) => line.textContent), more, pointer);
      await page.close();
    }
  });

  it('keeps the picture where it is whatever the status line says, on a phone too', async () => {
    const page = await chromium.browser.newPage();
    await page.setViewport({ width: 360, height: 640, deviceScaleFactor: 2, hasTouch: true, isMobile: true });
    await page.goto(address);
    await waitForRun(page, 1);
    const picture = () => page.$eval('#screen', (canvas) => JSON.stringify(canvas.getBoundingClientRect()));
    const long = fixture(`${'a-landscape-with-a-name-long-enough-to-wrap-'.repeat(3)}.dat`, readSample());
    const places = [await picture()];
    assert.equal(await chooseFile(page, long), 'waiting');
    places.push(await picture());
    await endWait(page, 'tap');
    places.push(await picture());
    assert.equal(await page.$eval('#status', (line) => line.textContent), '');
    assert.deepEqual(places.slice(1), [places[0], places[0]]);
    await page.close();
  });

  it('goes full screen through its button, outside the picture', async () => {
    const { page } = await openPage(chromium.browser, address);
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement === document.documentElement, { timeout: 5000 });
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('bar')).display), 'none');
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'waiting', 'the button is no key');
    await page.close();
  });
});
