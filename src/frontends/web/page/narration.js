// What a screen reader says, in the live region: the screen's text once it
// has settled after a change (a slide or a fade passes through many
// screens), compared with the screen before. Lines that scrolled in are
// read; a new page within the section (the picture above it unchanged) is
// read from its first lines; otherwise a section was shown, and its name is
// read: the first line of words below its header picture. At the end, the
// end line is said and held.
var kSettleMs = 300;
var spoken = document.getElementById('spoken');
var settledRows = null, shownRows = null, settleTimer = 0;

function plain(text) { return text.replace(/^[\u2191\u2193]/, ' ').replace(/\s+/g, ' ').trim(); }
function hasWords(text) { return /[A-Za-z]{3,}/.test(text); }
function sectionName(rows) {
  for (var i = 0; i < rows.length; i++) if (hasWords(rows[i])) return plain(rows[i]);
  return '';
}
function linesRead(rows) {
  var words = rows.map(plain).filter(function (text) { return text !== ''; });
  return words.length ? words.join(' ') : 'A blank line.';
}
// Rows `from` to `to` of `now` hold `before`'s rows moved by `shift`
// (column 0 aside: it holds the scroll marks).
function shifted(before, now, from, to, shift) {
  if (to <= from) return false;
  for (var i = from; i < to; i++) if (now[i].slice(1) !== before[i + shift].slice(1)) return false;
  return true;
}
function describeChange(before, now) {
  var rows = now.length;
  if (!before) return sectionName(now);
  var top = 0;
  while (top < rows && before[top] === now[top]) top++;
  if (top === rows) return '';
  if (top < 4) return sectionName(now);
  for (var shift = 1; shift < rows - top; shift++) {
    var down = shifted(before, now, top, rows - shift, shift);
    var up = !down && shifted(before, now, top + shift, rows, -shift);
    if (!down && !up) continue;
    if (shift > 3) break;
    return linesRead(down ? now.slice(rows - shift) : now.slice(top, top + shift));
  }
  var firstLines = now.slice(top).filter(hasWords).slice(0, 3);
  return linesRead(firstLines.length ? firstLines : now.slice(top, top + 1));
}
function say(text) {
  if (text) spoken.textContent = text;
}
function stopSettling() {
  if (settleTimer) clearTimeout(settleTimer);
  settleTimer = 0;
}
function textSettled() {
  settleTimer = 0;
  say(describeChange(settledRows, shownRows));
  settledRows = shownRows;
}

page.on('textShown', function (rows) {
  shownRows = rows;
  stopSettling();
  if (page.stage !== 'ended') settleTimer = setTimeout(textSettled, kSettleMs);
});
page.on('ended', function (line) {
  stopSettling();
  settledRows = null;
  say(line + ' Read the issue again with the button below the screen.');
});
