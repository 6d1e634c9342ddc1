// The text view (#text-view): the section being read as text that reflows
// at the reader's size, beside the screen, switched to and from it by
// #view-text or F2. The program acts on no function key (its extended keys
// are the cursor block's), and the page takes F2 before the keyboard room
// passes keys to the PC, so F2 never reaches it, not even to be dropped
// with the keys waiting behind it. The section comes from the program
// (zuv_section_as_lines): its heading, and each line with what its text
// makes it (tools/zuv_check's lineKind, the rule the export uses):
// runs of prose lines are a paragraph, each line in it a span that reflows;
// art and tables are preformatted blocks, art hidden from screen readers;
// the header picture is the screen's own header rows, copied when the
// section is shown, with the section's heading as its text alternative.
//
// The view follows the reading's news (`news`, each line with its number):
// the lines in the window carry data-shown and are kept in view. Choosing a
// line reads from there by the keys a reader presses, sent through the
// on-screen keys one after another: Page Down or Page Up while a page or
// more away, then Down or Up. The section buttons are Left and Right, sent
// the same way.
var kSizes = [0.875, 1, 1.125, 1.25, 1.5, 1.75, 2, 2.5, 3];  // rem of the view's body text
var viewButton = document.getElementById('view-text');
var view = document.getElementById('text-view');
var stageBox = document.getElementById('stage');
var canvas = document.getElementById('screen');
var body = document.createElement('div');
var picture = document.createElement('canvas');
picture.setAttribute('role', 'img');
var heading = document.createElement('h2');
var sizeIndex = 2;
// The section shown and its window: lines top..last of the article, out of
// `rows`; `elements` are its lines' elements by line number from `start`.
var section = 0, start = 1, rows = 0, headerRows = 0, top = 0, last = 0, elements = [];

function button(label, title, onClick) {
  var made = document.createElement('button');
  made.type = 'button';
  made.textContent = label;
  made.title = title;
  made.addEventListener('click', onClick);
  return made;
}
// A key sent as the on-screen key sends it.
function press(key) { document.querySelector('#touch-keys button[data-key="' + key + '"]').click(); }
function setSize(index) {
  sizeIndex = Math.max(0, Math.min(kSizes.length - 1, index));
  view.style.setProperty('--text-size', kSizes[sizeIndex] + 'rem');
}

var bar = document.createElement('div');
bar.className = 'text-bar';
bar.append(button('Screen view', 'Back to the screen (F2)', function () { open(false); }),
           button('Previous section', 'Left: the section before', function () { press('ArrowLeft'); }),
           button('Next section', 'Right: the next section', function () { press('ArrowRight'); }),
           button('Smaller', 'Smaller text', function () { setSize(sizeIndex - 1); }),
           button('Larger', 'Larger text', function () { setSize(sizeIndex + 1); }));
view.append(bar, picture, heading, body);
setSize(sizeIndex);

function open(shown) {
  view.hidden = !shown;
  stageBox.hidden = shown;
  viewButton.setAttribute('aria-pressed', shown ? 'true' : 'false');
  viewButton.textContent = shown ? 'Screen view' : 'Text view';
  if (shown) keepInView();
}
viewButton.addEventListener('click', function () { open(view.hidden); });
window.addEventListener('keydown', function (event) {
  if (event.key !== 'F2' || event.ctrlKey || event.altKey || event.metaKey) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  if (page.started()) open(view.hidden);
}, true);
page.on('ready', function () { viewButton.hidden = false; });

function showSection(number) {
  var text = UTF8ToString(Module['_zuv_section_as_lines'](number)).split('\n');
  var sizes = text[0].split(' ').map(Number);
  section = number;
  start = sizes[0];
  rows = sizes[1];
  headerRows = sizes[2];
  top = last = 0;
  heading.textContent = text[1];
  picture.setAttribute('aria-label', 'The header picture of ' + text[1]);
  body.textContent = '';
  elements = [];
  var block = null, kind = '';
  text.slice(2).forEach(function (line, i) {
    var lineKind = line[0] === 'p' ? 'p' : line[0] === 'b' ? '' : 'pre';
    if (lineKind !== kind || !block) {
      block = document.createElement(lineKind || 'div');
      if (lineKind === 'pre') block.setAttribute('aria-hidden', 'true');
      body.appendChild(block);
      kind = lineKind;
    }
    if (line[0] === 't') block.removeAttribute('aria-hidden');
    var element = document.createElement('span');
    element.dataset.line = start + i;
    element.textContent = line.slice(1);
    block.append(element, lineKind === 'p' ? ' ' : '');
    elements.push(element);
  });
  setTimeout(copyPicture, 0);
}
function copyPicture() {
  var height = headerRows * page.frameHeight / page.rows;
  picture.width = canvas.width;
  picture.height = height;
  if (height) picture.getContext('2d').drawImage(canvas, 0, 0, canvas.width, height, 0, 0, canvas.width, height);
  picture.hidden = !height;
}

function element(line) { return elements[line - start]; }
function keepInView() {
  var first = element(top), end = element(last);
  if (view.hidden || !first) return;
  if (end.getBoundingClientRect().bottom > window.innerHeight) end.scrollIntoView({ block: 'end' });
  if (first.getBoundingClientRect().top < bar.getBoundingClientRect().bottom) first.scrollIntoView({ block: 'start' });
}
function markWindow(from, to) {
  for (var line = from; line <= to; ++line) {
    var shown = element(line);
    if (!shown) continue;
    if (line >= top && line <= last) shown.dataset.shown = '';
    else delete shown.dataset.shown;
  }
}
page.on('news', function (item) {
  if (item.kind === 'sectionShown') showSection(item.section);
  if (item.kind !== 'lineIn' || item.section !== section) return;
  var oldTop = top, oldLast = last;
  if (!top) top = last = item.line;
  else if (item.line > last) { last = item.line; top = Math.max(top, last - rows + 1); }
  else if (item.line < top) { top = item.line; last = Math.min(last, top + rows - 1); }
  markWindow(Math.min(oldTop || top, top), Math.max(oldLast, last));
  keepInView();
});

// "Read from here": the chosen line at the window's top. The program drops
// every key waiting once it has acted on one, so a key pressed while the
// window still moves for the one before is lost; each key waits until the lines it brought in have stopped coming
// (kSettledMs after the last); a key that brings none ends the reading.
var kSettledMs = 80, kNoMoveMs = 1000;
var keysToPress = [], pacer = 0;
function pressNext() {
  clearTimeout(pacer);
  if (!keysToPress.length) return;
  press(keysToPress.shift());
  pacer = setTimeout(function () { keysToPress = []; }, kNoMoveMs);
}
page.on('news', function (item) {
  if (item.kind === 'sectionShown') keysToPress = [];
  if (item.kind === 'lineIn' && keysToPress.length) {
    clearTimeout(pacer);
    pacer = setTimeout(pressNext, kSettledMs);
  }
});
body.addEventListener('click', function (event) {
  var line = Number(event.target.dataset && event.target.dataset.line);
  if (!line || !top || !page.running()) return;
  var away = line - top, step = rows - 1;
  keysToPress = [];
  for (; Math.abs(away) >= step && step > 0; away += away > 0 ? -step : step) {
    keysToPress.push(away > 0 ? 'PageDown' : 'PageUp');
  }
  for (; away; away += away > 0 ? -1 : 1) keysToPress.push(away > 0 ? 'ArrowDown' : 'ArrowUp');
  pressNext();
});
