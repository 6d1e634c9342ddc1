// Joins the page's rooms into the one script the page is linked with
// (emscripten's pre-js): each room's file becomes a function of the page's
// door (`page`, life_cycle.js), called in the order given, so a room sees
// only the door and its own names. A file named *.worklet.js is not a room:
// it becomes a string, `page.worklets.NAME`, the source of an AudioWorklet
// module that the page loads as a data: URL.
// usage: node join_rooms.js OUT_JS LIFE_CYCLE_JS ROOM_OR_WORKLET_JS...
'use strict';
const fs = require('fs');
const path = require('path');

const [out, ...files] = process.argv.slice(2);
const parts = [
  '// The page\'s script, joined from src/frontends/web/page/ (join_rooms.js).',
  'Module.noInitialRun = true;',
  '(function () {',
  '\'use strict\';',
];
const worklets = [];
const rooms = [];
for (const file of files) {
  const text = fs.readFileSync(file, 'utf8');
  const name = path.basename(file);
  if (name.endsWith('.worklet.js')) {
    worklets.push(`page.worklets[${JSON.stringify(name.replace(/\.worklet\.js$/, ''))}] = ${JSON.stringify(text)};`);
  } else if (rooms.length === 0) {
    rooms.push(`// ${name}\n${text}`);  // the door itself: it makes `page`
  } else {
    rooms.push(`// ${name}\n(function (page) {\n${text}})(page);`);
  }
}
if (rooms.length === 0) {
  console.error('join_rooms.js: no life cycle given');
  process.exit(1);
}
parts.push(rooms[0], ...worklets, ...rooms.slice(1), 'page.roomsJoined();', '})();', '');
fs.writeFileSync(out, parts.join('\n'));
