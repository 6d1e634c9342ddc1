// The page's weight: the built zuv-05.html as one file and gzipped (level 9,
// as a server would send it) within what the page may weigh. Prints both
// figures, which the README's web section states.
// usage: node page_size_test.js ZUV_05_HTML
// Exit 77 (skipped) when the web build is not there.
'use strict';
const fs = require('fs');
const zlib = require('zlib');

const kMostBytes = 700 * 1000;
const kMostGzippedBytes = 230 * 1000;

const page = process.argv[2];
if (!fs.existsSync(page)) {
  console.log(`no web build at ${page} (scripts/web makes it): skipped`);
  process.exit(77);
}
const bytes = fs.readFileSync(page);
const gzipped = zlib.gzipSync(bytes, { level: 9 }).length;
const figure = (n) => n.toLocaleString('en-US');
console.log(`the page: ${figure(bytes.length)} B as one file (at most ${figure(kMostBytes)}), ` +
            `${figure(gzipped)} B gzipped (at most ${figure(kMostGzippedBytes)})`);
const fits = bytes.length <= kMostBytes && gzipped <= kMostGzippedBytes;
console.log(fits ? 'the page is within its weight' : 'the page is too heavy');
process.exit(fits ? 0 : 1);
