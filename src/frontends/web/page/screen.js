// The screen in its box: the picture as the program draws it, 4:3 (540
// rows, every line 1.35 rows as in the window) or square pixels (400), at a
// whole multiple with sharp pixels, below 1x smooth so that no dot is
// dropped. Fires `laidOut` with the box whenever it is laid out again.
var canvas = document.getElementById('screen');
var context = canvas.getContext('2d', { alpha: false });
var glass = document.getElementById('glass');
var stage = document.getElementById('stage');
var aspect = document.getElementById('aspect');
var frameWidth = canvas.width, frameHeight = canvas.height;
page.box = { width: frameWidth, height: frameHeight, multiple: 1 };

// The picture's rows in the box's shape.
function pictureRows() { return aspect.checked ? frameWidth * 3 / 4 : frameHeight; }
// For the program: bit 0 the 4:3 shape, the rest a count of the canvas's
// remakings (each empties it: the program then draws it all).
var canvasesMade = 0;
page.answers.canvas = function () { return canvasesMade * 2 + (aspect.checked ? 1 : 0); };

// A whole multiple of the picture where the window (or the display, in full
// screen) has room for one, else below 1x so that all 80 columns fit the
// viewport's width. Upright, the lines under the screen keep their room; on
// glass wider than it is tall (a phone on its side) the page scrolls to
// them anyway, so the screen takes the glass's height but for the on-screen
// keys' bar under it (one row of 44-px keys and its margin, kept while the
// keys have stepped aside, so that a tap that shows them moves nothing), as
// in full screen.
function layout() {
  var box = page.box;
  var rows = pictureRows();
  if (canvas.height !== rows) {
    canvas.height = rows;
    canvasesMade++;
  }
  var keysRoom = window.matchMedia && window.matchMedia('(pointer: coarse)').matches ? 50 : 0;
  var room = document.fullscreenElement ? { width: window.innerWidth, height: window.innerHeight - keysRoom }
    : { width: document.documentElement.clientWidth - 16,
        height: window.innerHeight - (window.innerWidth > window.innerHeight ? 8 + keysRoom : 120) };
  var fit = Math.min(room.width / frameWidth, Math.max(room.height, 200) / rows);
  var scale = fit >= 1 ? Math.floor(fit) : Math.max(fit, 0.1);
  if (room.width / frameWidth < scale) scale = room.width / frameWidth;
  box.width = Math.floor(frameWidth * scale);
  box.height = Math.floor(rows * scale);
  box.multiple = Math.max(1, Math.floor(scale));
  glass.style.width = box.width + 'px';
  glass.style.height = box.height + 'px';
  canvas.style.width = box.width + 'px';
  canvas.style.height = box.height + 'px';
  canvas.style.imageRendering = scale >= 1 ? 'pixelated' : 'auto';
  page.fire('laidOut', box);
}

// Rows of the picture (RGBA, in the program's memory) to the canvas.
page.answers.showLines = function (rgba, firstLine, lineCount) {
  var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, frameWidth * canvas.height * 4);
  context.putImageData(new ImageData(pixels, frameWidth, canvas.height), 0, 0, 0, firstLine, frameWidth, lineCount);
  page.stats.framesShown++;
  if (page.stats.firstFrameMs < 0 && page.stats.startMs >= 0) page.stats.firstFrameMs = performance.now() - page.stats.startMs;
};

page.on('ready', function () {
  frameWidth = canvas.width = page.frameWidth;
  frameHeight = page.frameHeight;
  layout();
});
page.on('joined', layout);
window.addEventListener('resize', layout);
aspect.addEventListener('change', layout);

// Full screen: the page, the box laid out again for the display with the
// on-screen keys under it.
var fullScreen = document.getElementById('full-screen');
if (document.fullscreenEnabled && stage.requestFullscreen) {
  fullScreen.hidden = false;
  fullScreen.addEventListener('click', function () {
    document.documentElement.requestFullscreen().catch(function () {});
  });
  document.addEventListener('fullscreenchange', layout);
}
