// What a screen reader says, in the live region, from what the program says
// it has done (tools/zuv_web/page_narration.h, through `told`): a section
// shown is named at once; lines scrolled in are read once the scrolling has
// settled (Page Down brings a page's lines one by one): up to three lines
// are read whole, more (a page turned, Home, End) from the first three that
// hold words. A section shown while a reading was run again unseen up to
// its place is named once the place is on the screen (the run's first text
// shown). At the end, the end line is said and held. The program's
// facts reach the other rooms too, as the events `sectionShown` and
// `linesScrolledIn` ({ line, words }; lines as one list once settled).
var kSettleMs = 300, kLinesRead = 3;
var kBlankLine = 'A blank line.';
var spoken = document.getElementById('spoken');
var scrolledIn = [], settleTimer = 0, unseenSection = null;

function say(text) {
  if (text) spoken.textContent = text;
}
function stopSettling() {
  if (settleTimer) clearTimeout(settleTimer);
  settleTimer = 0;
  scrolledIn = [];
}
function linesSettled() {
  var lines = scrolledIn.sort(function (a, b) { return a.line - b.line; });
  settleTimer = 0;
  scrolledIn = [];
  page.fire('linesScrolledIn', lines);
}
function linesRead(lines) {
  if (lines.length > kLinesRead) {
    var worded = lines.filter(function (told) { return told.words !== kBlankLine; });
    lines = (worded.length ? worded : lines).slice(0, kLinesRead);
  }
  return lines.map(function (told) { return told.words; }).join(' ');
}

page.answers.told = function (kind, line, words, seen) {
  if (page.stage !== 'running') return;
  var told = { line: line, words: words };
  if (!seen) {
    unseenSection = told;
    return;
  }
  if (kind === 0) {
    stopSettling();
    page.fire('sectionShown', told);
    return;
  }
  scrolledIn.push(told);
  if (settleTimer) clearTimeout(settleTimer);
  settleTimer = setTimeout(linesSettled, kSettleMs);
};
page.on('runStarted', function () { unseenSection = null; });
page.on('textShown', function () {
  if (!unseenSection) return;
  var told = unseenSection;
  unseenSection = null;
  page.fire('sectionShown', told);
});
page.on('sectionShown', function (told) { say(told.words); });
page.on('linesScrolledIn', function (lines) { say(linesRead(lines)); });
page.on('ended', function (line) {
  stopSettling();
  say(line + ' Read the issue again with the button below the screen.');
});
