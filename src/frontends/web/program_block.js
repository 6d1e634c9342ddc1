// Moves the page's program into its program block: emscripten's SINGLE_FILE
// link leaves the wasm in the script as a data URL, base64 of the raw module
// (a third more than the module, and base64 gzips poorly); the block holds it
// gzipped in base64, and the data URL is left empty. Debian's zopfli writes
// the gzip stream, 5 % smaller than zlib's level 9 (some 9 KB of the page).
// program_loader.js unpacks and instantiates the block.
// usage: node program_block.js PAGE_HTML
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

// The module optimised once more for size and gzipped by zopfli: wasm-opt's
// -Oz over the module the link wrote (Asyncify's instrumentation in it)
// takes 8 KB more off it, 2 KB once gzipped. Both tools read a file.
function gzipped(module) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-program-'));
  try {
    const file = path.join(folder, 'zuv-05.wasm');
    fs.writeFileSync(file, module);
    childProcess.execFileSync('wasm-opt', ['-Oz', '--converge', file, '-o', file], { stdio: 'inherit' });
    return childProcess.execFileSync('zopfli', ['--gzip', '-c', file], { maxBuffer: 64 << 20 });
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

const page = process.argv[2];
const html = fs.readFileSync(page, 'utf8');
const dataUrl = 'data:application/octet-stream;base64,';
const urls = [...html.matchAll(/data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/g)];
const block = '<script id="zuv-program" type="application/octet-stream">';
const at = html.indexOf(block);
const end = at < 0 ? -1 : html.indexOf('</script>', at);
if (urls.length !== 1 || end !== at + block.length || at > urls[0].index) {
  console.error(`${page}: not one program data URL (${urls.length}) and an empty program block ${block} before it`);
  process.exit(1);
}
const url = urls[0];
const packed = gzipped(Buffer.from(url[1], 'base64')).toString('base64');
const withBlock = html.slice(0, at + block.length) + packed + html.slice(end);
// The block comes before the script: the data URL has moved by the packed length.
const urlAt = url.index + packed.length;
fs.writeFileSync(page, withBlock.slice(0, urlAt) + dataUrl + withBlock.slice(urlAt + url[0].length));
