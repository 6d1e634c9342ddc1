// The reading's keys as a timeline under the screen (#timeline): each key a
// point of the range #timeline-key (0 the start, before any key), named as
// a capture script names the key ("key 12 of 40: Right, Section 3 of 8: IN
// DEPTH"); #timeline-marks lists the keys after which the viewer shows
// another section (the program's word, told while a reading is run again
// unseen too), each a button. Choosing a point (the range let go by the
// pointer, Enter on it, or a mark) runs the reading again up to that point
// as Back does (zuv_back_to): the keys after it are dropped and the address
// follows. The range's own keys browse it without going there; Page Up and
// Page Down go to the section change before and after. What the range
// names is its value's text for a screen reader, and shown beside it, not
// said: the live region is the reading's. The timeline grows by the key: a
// point is a number in an array and the range's bound, a mark one element;
// only the point shown is named. Without keys the range is disabled.
var timelineRange = document.getElementById('timeline-key');
var timelineSaid = document.getElementById('timeline-said');
var timelineMarks = document.getElementById('timeline-marks');
var points = [];    // each key: its ASCII code times 256 plus its scan code, -1 the break key
var changes = [];   // the section changes after a key, in key order: { key, section }
var startSection = 0, keyNames = {}, headings = {}, browsedByKey = false;

function keyName(code) {
  if (!(code in keyNames)) keyNames[code] = UTF8ToString(Module._zuv_key_name(code));
  return keyNames[code];
}
// The section's heading as the text view has it ("Section 3 of 8: IN DEPTH").
function heading(section) {
  if (!(section in headings)) headings[section] = UTF8ToString(Module._zuv_section_as_lines(section)).split('\n')[1] || 'Section ' + section;
  return headings[section];
}
// The section shown at point `key`: the last change at or before it.
function sectionAt(key) {
  var low = 0, high = changes.length;
  while (low < high) {
    var middle = (low + high) >> 1;
    if (changes[middle].key <= key) low = middle + 1; else high = middle;
  }
  return low > 0 ? changes[low - 1].section : startSection;
}
function pointName(key) {
  var section = sectionAt(key);
  return (key === 0 ? 'the start, before any key' : 'key ' + key + ' of ' + points.length + ': ' + keyName(points[key - 1])) +
    (section ? ', ' + heading(section) : '');
}
function sayPoint() {
  var name = pointName(Number(timelineRange.value));
  timelineRange.setAttribute('aria-valuetext', name);
  timelineSaid.textContent = name.charAt(0).toUpperCase() + name.slice(1);
}
function goBackTo(key) {
  if (key >= points.length || !page.started()) return;
  Module._zuv_back_to(key);
  page.fire('readAgain');
}

page.on('readingBegun', function () {
  points = [];
  changes = [];
  startSection = 0;
  headings = {};
  timelineMarks.textContent = '';
  timelineRange.max = 0;
  timelineRange.disabled = true;
  sayPoint();
});
// The reading's text as it grows (places::readingAsText): each key after a '~',
// its four hex digits or 'b' for the break key.
page.on('readingGrew', function (added) {
  var following = Number(timelineRange.value) === points.length;
  var parts = added.split('~');
  for (var i = 1; i < parts.length; i++) points.push(parts[i].charAt(0) === 'b' ? -1 : parseInt(parts[i].slice(0, 4), 16));
  timelineRange.max = points.length;
  timelineRange.disabled = points.length === 0;
  if (following) timelineRange.value = points.length;
  sayPoint();
});
page.answers.sectionChanged = function (key, section) {
  if (key === 0) {
    startSection = section;
    return;
  }
  var item = document.createElement('li');
  var button = document.createElement('button');
  button.type = 'button';
  button.dataset.key = key;
  button.dataset.section = section;
  button.textContent = 'Key ' + key + ' (' + keyName(points[key - 1]) + '): ' + heading(section);
  button.addEventListener('click', function () { goBackTo(key); });
  item.appendChild(button);
  changes.push({ key: key, section: section });
  timelineMarks.appendChild(item);
  sayPoint();
};

// The range's own keys are the range's, never the program's; any other
// (Esc, a letter) goes on to the program.
timelineRange.addEventListener('keydown', function (event) {
  if (!/^(Arrow|Page|Home$|End$|Enter$)/.test(event.key)) return;
  event.stopPropagation();
  var at = Number(timelineRange.value);
  if (event.key === 'Enter') {
    goBackTo(at);
  } else if (event.key === 'PageUp' || event.key === 'PageDown') {
    event.preventDefault();
    var later = event.key === 'PageDown';
    var found = changes.filter(function (change) { return later ? change.key > at : change.key < at; });
    timelineRange.value = found.length ? found[later ? 0 : found.length - 1].key : (later ? points.length : 0);
    sayPoint();
  } else {
    browsedByKey = true;
  }
});
timelineRange.addEventListener('input', sayPoint);
timelineRange.addEventListener('change', function () {
  if (!browsedByKey) goBackTo(Number(timelineRange.value));
  browsedByKey = false;
});
