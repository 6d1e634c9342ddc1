// Puts the hashes of the page's inline scripts into its Content-Security-
// Policy, in place of the 'zuv-page-script-hash' mark page.html holds: the
// policy lets run only the scripts the page was linked with.
// usage: node script_hashes.js PAGE_HTML
'use strict';
const crypto = require('crypto');
const fs = require('fs');

const page = process.argv[2];
const html = fs.readFileSync(page, 'utf8');
const mark = "'zuv-page-script-hash'";
if (!html.includes(mark)) {
  console.error(`${page}: no ${mark} in its Content-Security-Policy`);
  process.exit(1);
}
const hashes = [];
for (const match of html.matchAll(/<script>([\s\S]*?)<\/script>/g)) {
  hashes.push(`'sha256-${crypto.createHash('sha256').update(match[1], 'utf8').digest('base64')}'`);
}
if (hashes.length === 0) {
  console.error(`${page}: no inline script`);
  process.exit(1);
}
fs.writeFileSync(page, html.replace(mark, hashes.join(' ')));
