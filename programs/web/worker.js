// Runs the program off the page's thread, so a large landscape never stalls
// the page. Each message says what stands at keldoran.dat in the program's
// directory for one run; the answer is the frame the program left at its
// key wait and the bytes it wrote to standard output.
'use strict';
importScripts('keldoran.js');

const core = createKeldoran();
const folder = '/landscape';
const landscape = 'keldoran.dat';
const frameBytes = 320 * 200 * 4;

function clearLandscape(FS) {
  const found = FS.analyzePath(landscape);
  if (!found.exists) return;
  if (FS.isDir(found.object.mode)) FS.rmdir(landscape);
  else FS.unlink(landscape);
}

// What the page could give: the file's bytes, a folder, or nothing it could
// read. The program then meets the same thing on disk that it would meet
// natively, and answers with its own report.
function placeLandscape(FS, entry) {
  clearLandscape(FS);
  if (entry.kind === 'file') FS.writeFile(landscape, new Uint8Array(entry.bytes));
  else if (entry.kind === 'directory') FS.mkdir(landscape);
  else if (entry.kind === 'unreadable') {
    FS.writeFile(landscape, new Uint8Array(0));
    FS.chmod(landscape, 0);
  }
}

self.onmessage = async ({ data }) => {
  try {
    const program = await core;
    if (!program.started) {
      program.FS.mkdir(folder);
      program.FS.chdir(folder);
      program.started = true;
    }
    placeLandscape(program.FS, data.entry);
    const began = performance.now();
    program._keldoran_run();
    const ran = performance.now() - began;
    const frame = program.HEAPU8.slice(program._keldoran_frame(), program._keldoran_frame() + frameBytes);
    const outputStart = program._keldoran_output();
    const outputBytes = program.HEAPU8.subarray(outputStart, outputStart + program._keldoran_output_size());
    const output = Array.from(outputBytes, (byte) => String.fromCharCode(byte)).join('');
    clearLandscape(program.FS);
    self.postMessage({ id: data.id, frame: frame.buffer, output, ran }, [frame.buffer]);
  } catch (failure) {
    self.postMessage({ id: data.id, failure: String(failure) });
  }
};
