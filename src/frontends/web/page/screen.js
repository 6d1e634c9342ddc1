// The screen in its box: the frame as the renderer made it, shown at a
// whole multiple with sharp pixels (every glyph row as tall as the next),
// which the glass around it then scales to the box in one step; the box 4:3
// as a VGA monitor showed mode 3's 720x400, or square pixels; full screen
// where the browser allows it. Until the module is ready the canvas keeps
// the size the page gives it. Fires `laidOut` with the box whenever it is
// laid out again.
var canvas = document.getElementById('screen');
var context = canvas.getContext('2d', { alpha: false });
var glass = document.getElementById('glass');
var stage = document.getElementById('stage');
var aspect = document.getElementById('aspect');
var frameWidth = canvas.width, frameHeight = canvas.height;
page.box = { width: frameWidth, height: frameHeight, multiple: 1 };

// A whole multiple of the frame where the window (or the display, in full
// screen) has room for one, else below 1x so that all 80 columns fit the
// viewport's width. Upright, the lines under the screen keep their room; on
// glass wider than it is tall (a phone on its side) the page scrolls to
// them anyway, so the screen takes the glass's height but for the on-screen
// keys' bar under it (one row of 44-px keys and its margin, kept while the
// keys have stepped aside, so that a tap that shows them moves nothing), as
// in full screen.
function layout() {
  var box = page.box;
  var shownHeight = aspect.checked ? frameWidth * 3 / 4 : frameHeight;
  var keysRoom = window.matchMedia && window.matchMedia('(pointer: coarse)').matches ? 50 : 0;
  var room = document.fullscreenElement ? { width: window.innerWidth, height: window.innerHeight - keysRoom }
    : { width: document.documentElement.clientWidth - 16,
        height: window.innerHeight - (window.innerWidth > window.innerHeight ? 8 + keysRoom : 120) };
  var fit = Math.min(room.width / frameWidth, Math.max(room.height, 200) / shownHeight);
  var scale = fit >= 1 ? Math.floor(fit) : Math.max(fit, 0.1);
  if (room.width / frameWidth < scale) scale = room.width / frameWidth;
  box.width = Math.floor(frameWidth * scale);
  box.height = Math.floor(shownHeight * scale);
  box.multiple = Math.max(1, Math.floor(box.height / frameHeight));
  glass.style.width = box.width + 'px';
  glass.style.height = box.height + 'px';
  canvas.style.width = (frameWidth * box.multiple) + 'px';
  canvas.style.height = (frameHeight * box.multiple) + 'px';
  canvas.style.transform = 'scale(' + (box.width / (frameWidth * box.multiple)) + ', ' + (box.height / (frameHeight * box.multiple)) + ')';
  page.fire('laidOut', box);
}

// Lines of the frame (RGBA, all of its lines in the program's memory): only
// these are put on the canvas.
page.answers.showLines = function (rgba, firstLine, lineCount) {
  var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, frameWidth * frameHeight * 4);
  context.putImageData(new ImageData(pixels, frameWidth, frameHeight), 0, 0, 0, firstLine, frameWidth, lineCount);
  page.stats.framesShown++;
  if (page.stats.firstFrameMs < 0 && page.stats.startMs >= 0) page.stats.firstFrameMs = performance.now() - page.stats.startMs;
};

page.on('ready', function () {
  frameWidth = canvas.width = page.frameWidth;
  frameHeight = canvas.height = page.frameHeight;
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
