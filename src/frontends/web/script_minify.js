// Minifies the page's inline scripts with Debian's terser (node-terser):
// emscripten's output and the rooms are only stripped of blanks by the link,
// and terser's compression and local names take a quarter of the script off.
// Names at the top level stay as they are (the page's tests and the program's
// imports reach them). Run after program_block.js and before
// script_hashes.js, which hashes the scripts as they end up.
// usage: node script_minify.js PAGE_HTML
'use strict';
const fs = require('fs');
const terser = require('terser');

async function main() {
  const page = process.argv[2];
  const html = fs.readFileSync(page, 'utf8');
  const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)];
  if (scripts.length === 0) throw new Error(`${page}: no inline script`);
  let out = '';
  let from = 0;
  for (const script of scripts) {
    const begin = script.index + '<script>'.length;
    const minified = await terser.minify(script[1], { compress: true, mangle: true });
    out += html.slice(from, begin) + minified.code;
    from = begin + script[1].length;
  }
  fs.writeFileSync(page, out + html.slice(from));
}

main().catch((error) => {
  console.error(`script_minify.js: ${error.message}`);
  process.exit(1);
});
