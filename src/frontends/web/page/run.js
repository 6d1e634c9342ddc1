// The run as the reader sees it around the screen: the start screen, the
// line under the canvas, and at the end "Read the issue again", after
// which every key is the browser's.
var startScreen = document.getElementById('start');
var statusLine = document.getElementById('status');
var againButton = document.getElementById('again');
var canvas = document.getElementById('screen');

function start() { page.fire('start'); }
startScreen.addEventListener('click', start);
canvas.addEventListener('click', start);
againButton.addEventListener('click', function () { page.fire('restart'); });

page.on('start', function () {
  startScreen.remove();
  page.stats.startMs = performance.now();
});
// A run asked for clears the line; the next run's rooms may say what it reads.
function asked() {
  statusLine.textContent = '';
  againButton.hidden = true;
}
page.on('restart', asked);
page.on('readAgain', asked);
page.on('back', asked);
page.on('ended', function (line) {
  statusLine.textContent = line;
  againButton.hidden = false;
});
// The program stopped by a fault (a trap, or a browser that cannot unpack
// it): said on the line, where the reader would otherwise see only a canvas
// that stands still, and the start screen, which could start nothing, gone.
Module.onAbort = function (what) {
  statusLine.textContent = (page.started() ? 'The issue stopped: ' : 'The issue could not start: ') + what + '.';
  startScreen.remove();
};
// A room's word on the line under the canvas, once a run has started.
page.on('status', function (text) { statusLine.textContent = text; });
