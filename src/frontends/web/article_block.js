// Puts the article the page carries into its data block, the CP437 bytes in
// base64 (page/issue.js reads them, zuv-check --page replaces them).
// usage: node article_block.js PAGE_HTML ARTICLE
'use strict';
const fs = require('fs');

const [page, article] = process.argv.slice(2);
const html = fs.readFileSync(page, 'utf8');
const block = '<script id="zuv-article" type="application/octet-stream">';
const at = html.indexOf(block);
const end = at < 0 ? -1 : html.indexOf('</script>', at);
if (end < 0) {
  console.error(`${page}: no article block ${block}`);
  process.exit(1);
}
fs.writeFileSync(page, html.slice(0, at + block.length) + fs.readFileSync(article).toString('base64') + html.slice(end));
