// The page around the program. The worker runs the program on the chosen
// landscape to its key wait; the page draws the frame it left there and does
// the key wait itself: any key or a tap ends the run, as the program's end
// does, with a black screen.
'use strict';

const screenWidth = 320;
const screenHeight = 200;
// pictureHeight, the 4:3 picture's, comes from picture-shape.js, made with
// the page from the program's own rule.

const stage = document.getElementById('stage');
const canvas = document.getElementById('screen');
const context = canvas.getContext('2d', { alpha: false });
const endLine = document.getElementById('end-line');
const fileInput = document.getElementById('file');
const saveButton = document.getElementById('save');
const fullscreenButton = document.getElementById('fullscreen');
const statusLine = document.getElementById('status');

// The page's whole state; kept on window too, so a test can look at it.
const page = {
  state: 'loading',
  runs: 0,
  name: '',
  output: '',
  worker: null,
};
window.keldoranPage = page;

// A touch screen has no keys to press and nothing to drop: the words say
// what its user can do.
const touchScreen = window.matchMedia('(pointer: coarse)');
const words = () => (touchScreen.matches
  ? { end: 'tap the picture to end it', more: 'Open a landscape file below to view another.' }
  : { end: 'any key or a click on the picture ends it', more: 'Open a landscape file below, or drop one here, to view another.' });
function sayWhatToDo() {
  endLine.textContent = words().more;
  if (page.state === 'waiting') statusLine.textContent = `${page.name} \u2014 ${words().end}`;
}
touchScreen.addEventListener('change', sayWhatToDo);

function setState(state) {
  page.state = state;
  document.body.dataset.state = state;
  saveButton.disabled = state !== 'waiting';
  endLine.hidden = state !== 'ended';
}

// The largest whole number of device pixels per screen pixel that fits, so
// every pixel is drawn alike; a window too small for even one is fitted.
function fitPicture() {
  const ratio = window.devicePixelRatio || 1;
  const width = stage.clientWidth * ratio;
  const height = stage.clientHeight * ratio;
  const fits = Math.min(width / screenWidth, height / pictureHeight);
  const scale = fits >= 1 ? Math.floor(fits) : fits;
  canvas.style.width = `${(screenWidth * scale) / ratio}px`;
  canvas.style.height = `${(pictureHeight * scale) / ratio}px`;
}

function run(name, entry) {
  page.runs += 1;
  page.name = name;
  setState('loading');
  statusLine.textContent = `Loading ${name}\u2026`;
  const message = { id: page.runs, entry };
  page.worker.postMessage(message, entry.bytes ? [entry.bytes] : []);
}

// A worker whose program failed outright (the browser refused it memory,
// say) is not trusted with another run: the next run gets a fresh one.
function failed(text, again = true) {
  statusLine.textContent = `${page.name}: ${text}`;
  setState('failed');
  page.worker.terminate();
  if (again) startWorker();
}

function showFrame({ data }) {
  if (data.id !== page.runs) return;
  if (data.failure) {
    failed(`the program could not run: ${data.failure}`);
    return;
  }
  const pixels = new ImageData(new Uint8ClampedArray(data.frame), screenWidth, screenHeight);
  context.putImageData(pixels, 0, 0);
  page.output = data.output;
  setState('waiting');
  sayWhatToDo();
  if (data.id === 1) performance.mark('keldoran-first-frame');
}

function startWorker() {
  page.worker = new Worker('worker.js');
  page.worker.onmessage = showFrame;
  page.worker.onerror = (event) => failed(`the program could not start: ${event.message || 'no worker'}`, false);
}
startWorker();

function endRun() {
  if (page.state !== 'waiting') return;
  context.fillStyle = '#000';
  context.fillRect(0, 0, screenWidth, screenHeight);
  statusLine.textContent = '';
  setState('ended');
}

// Shift, Ctrl or Alt alone count too; a key held down from before does not
// start again by repeating.
window.addEventListener('keydown', (event) => {
  if (!event.repeat) endRun();
});
canvas.addEventListener('pointerdown', endRun);

// A file the browser cannot read reaches the program as one it cannot open.
function runFile(file) {
  file.arrayBuffer().then(
    (bytes) => run(file.name, { kind: 'file', bytes }),
    (failure) => run(file.name, { kind: failure.name === 'NotFoundError' ? 'missing' : 'unreadable' }),
  );
}

fileInput.addEventListener('change', () => {
  const [file] = fileInput.files;
  if (file) runFile(file);
  fileInput.value = '';
});

stage.addEventListener('dragover', (event) => {
  event.preventDefault();
  stage.classList.add('dropping');
});
stage.addEventListener('dragleave', () => stage.classList.remove('dropping'));
stage.addEventListener('drop', (event) => {
  event.preventDefault();
  stage.classList.remove('dropping');
  const [item] = event.dataTransfer.items;
  const entry = item && item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
  const file = item ? item.getAsFile() : null;
  if (entry && entry.isDirectory) run(entry.name, { kind: 'directory' });
  else if (file) runFile(file);
});

saveButton.addEventListener('click', () => {
  const name = page.name.replace(/\.[^.]*$/, '') || 'keldoran';
  canvas.toBlob((blob) => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = `${name}.png`;
    link.click();
    // Given back once the download has surely taken the bytes.
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }, 'image/png');
});

fullscreenButton.addEventListener('click', () => {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
});
if (!document.fullscreenEnabled) fullscreenButton.hidden = true;

sayWhatToDo();
new ResizeObserver(fitPicture).observe(stage);
window.addEventListener('resize', fitPicture);
fitPicture();

// The page opens on the sample landscape that sits beside it.
fetch('keldoran.dat').then(
  (response) => (response.ok ? response.arrayBuffer() : Promise.reject(new Error(response.statusText))),
).then(
  (bytes) => run('keldoran.dat', { kind: 'file', bytes }),
  () => run('keldoran.dat', { kind: 'missing' }),
);
