// What a screen reader hears, from the reading's news (frontends/reading_news.h,
// made by tools/reading_watch.h from what the viewer says it shows, told at
// each frame the reader sees, through `news`): a section's arrival as
// "Section N of 8: NAME" and the lines of its first screen; every line that
// comes into the window after that, in the order it comes; "End of section
// N of 8." when the section's last line comes in, and again whenever Down,
// Page Down or End finds the end; the page's words on the line under the
// canvas, and how the issue ended, once. Lines without words (art, rules,
// blank lines) are not said. What comes in a burst (keys faster than
// speech, a page turned, Home or End) is said together once the burst is
// over, up to kMostLines lines and then how many more there were, as
// xterm.js does. Each thing said is a paragraph of its own in the live
// region, so that none replaces one not yet read; the region keeps the last
// few. The news reaches the other rooms as the event `news`.
var kMostLines = 20, kBurstMs = 150, kKeptSaid = 8;
var kNews = ['sectionShown', 'lineIn', 'sectionEnd'];
var kKeysTowardsTheEnd = ['ArrowDown', 'PageDown', 'End'];
var spoken = document.getElementById('spoken');
var burst = [], burstTimer = 0;
var endOfSection = '';  // the end's words while the window shows the section's end

function say(text) {
  var said = document.createElement('p');
  said.textContent = text;
  spoken.appendChild(said);
  while (spoken.childNodes.length > kKeptSaid) spoken.removeChild(spoken.firstChild);
}
function sayBurst() {
  var lines = burst.slice(0, kMostLines);
  if (burst.length > kMostLines) lines.push((burst.length - kMostLines) + ' more lines');
  burst = [];
  burstTimer = 0;
  if (lines.length) say(lines.join('\n'));
}
function tell(text) {
  burst.push(text);
  if (burstTimer) clearTimeout(burstTimer);
  burstTimer = setTimeout(sayBurst, kBurstMs);
}
function stopBurst() {
  if (burstTimer) clearTimeout(burstTimer);
  burstTimer = 0;
  burst = [];
}

page.answers.news = function (kind, section, text, worded, line) {
  if (page.stage !== 'running') return;
  var item = {kind: kNews[kind], section: section, text: text, worded: worded, line: line};
  page.fire('news', item);
  if (item.kind === 'sectionShown') stopBurst();
  // The end comes after the section's last line: any line after it has
  // moved the window off the end.
  endOfSection = item.kind === 'sectionEnd' ? text : '';
  if (item.kind !== 'lineIn' || worded) tell(text);
};
page.on('keySent', function (key) {
  if (endOfSection && kKeysTowardsTheEnd.indexOf(key) >= 0 && !burstTimer) say(endOfSection);
});
page.on('runStarted', function () {
  stopBurst();
  endOfSection = '';
});
page.on('status', say);
page.on('ended', function (line) {
  stopBurst();
  say(line + ' Read the issue again with the button below the screen.');
});
