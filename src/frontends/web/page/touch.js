// Touch: a gesture on the screen stands for the keys the PC keyboard would
// send, which reach the program one a frame (zuv_gesture_key). Dragging up
// or down scrolls a line for each row's height the finger moves (from
// 150 ms into the touch, so that a flick is not taken for lines first); a
// quick flick up or down turns a page; a swipe left or right changes
// section. The stage takes every touch (touch-action), so the browser's
// back swipe, pull to refresh and pinch zoom stay off it. The on-screen
// keys say what a swipe cannot, and the device's keyboard types letters.
// A tap shows the keys and controls, which step aside while reading; a
// gesture that became no key says so.
var kLineDelayMs = 150, kFlickMs = 300, kFlickSpeed = 0.5, kSwipePx = 40;
var kTapPx = 10, kTapMs = 300, kControlsShownMs = 6000, kSignMs = 1500;
var stage = document.getElementById('stage');
var sign = document.getElementById('gesture-sign');
var touch = null;
var hideControls = 0, hideSign = 0;

function sendKey(key, code) {
  if (touch) touch.sent = true;
  // Paused, a gesture reaches nothing: the controls' button goes on.
  if (!page.running() || page.answers.paused()) return;
  page.call('zuv_gesture_key', null, ['string', 'string'], [key, code]);
  page.fire('keySent', key);
}
function showControls() {
  document.body.classList.remove('controls-hidden');
  clearTimeout(hideControls);
  hideControls = setTimeout(function () {
    if (page.running()) document.body.classList.add('controls-hidden');
  }, kControlsShownMs);
}
function tellDropped(why) {
  sign.textContent = why;
  sign.hidden = false;
  clearTimeout(hideSign);
  hideSign = setTimeout(function () { sign.hidden = true; }, kSignMs);
}
page.on('ended', function () { document.body.classList.remove('controls-hidden'); });
// On a touch screen the controls step aside once the issue starts.
page.on('start', function () {
  if (window.matchMedia && window.matchMedia('(pointer: coarse)').matches) showControls();
});
function rowHeight() { return page.box.height / page.rows; }
function sendLines(touchNow) {
  while (Math.abs(touchNow.y - touch.lineY) >= rowHeight()) {
    var up = touchNow.y < touch.lineY;  // the finger moves up: the text follows it, the next line shows
    sendKey(up ? 'ArrowDown' : 'ArrowUp', up ? 'ArrowDown' : 'ArrowUp');
    touch.lineY += up ? -rowHeight() : rowHeight();
    touch.lines++;
  }
}
stage.addEventListener('pointerdown', function (event) {
  if (event.pointerType === 'mouse' || !page.started()) return;
  touch = { id: event.pointerId, x: event.clientX, y: event.clientY, lineY: event.clientY, t: event.timeStamp,
            lines: 0, axis: null, sent: false };
});
stage.addEventListener('pointermove', function (event) {
  if (!touch || event.pointerId !== touch.id) return;
  var dx = event.clientX - touch.x, dy = event.clientY - touch.y;
  if (!touch.axis && Math.max(Math.abs(dx), Math.abs(dy)) > 10) touch.axis = Math.abs(dx) > Math.abs(dy) ? 'x' : 'y';
  if (touch.axis === 'y' && event.timeStamp - touch.t >= kLineDelayMs) sendLines({ y: event.clientY });
});
function end(event) {
  if (!touch || event.pointerId !== touch.id) return;
  var dx = event.clientX - touch.x, dy = event.clientY - touch.y;
  var ms = Math.max(1, event.timeStamp - touch.t);
  if (touch.axis === 'x' && Math.abs(dx) >= kSwipePx) {
    var across = dx < 0 ? 'ArrowRight' : 'ArrowLeft';
    sendKey(across, across);
  } else if (touch.axis === 'y' && touch.lines === 0 && ms < kFlickMs && Math.abs(dy) / ms >= kFlickSpeed &&
             Math.abs(dy) >= 3 * rowHeight()) {
    var turn = dy < 0 ? 'PageDown' : 'PageUp';
    sendKey(turn, turn);
  } else if (touch.axis === 'y' && event.type === 'pointerup') {
    sendLines({ y: event.clientY });
  }
  if (event.type === 'pointerup' && !touch.sent && page.running()) {
    if (Math.max(Math.abs(dx), Math.abs(dy)) < kTapPx && ms < kTapMs) {
      showControls();
    } else if (touch.axis) {
      tellDropped('Too short');
    }
  }
  touch = null;
}
stage.addEventListener('pointerup', end);
stage.addEventListener('pointercancel', end);

// The on-screen keys. Pressing one keeps the focus where it was (the
// device's keyboard stays up).
document.querySelectorAll('#touch-keys button[data-key]').forEach(function (button) {
  button.addEventListener('pointerdown', function (event) { event.preventDefault(); });
  button.addEventListener('click', function () { sendKey(button.dataset.key, button.dataset.key); });
});
// The device's keyboard types into a field that passes each character on
// and keeps nothing.
var typing = document.getElementById('typing');
document.getElementById('keyboard').addEventListener('click', function () { typing.focus(); });
typing.addEventListener('input', function () {
  Array.from(typing.value).forEach(function (c) {
    sendKey(c, /^[a-z]$/i.test(c) ? 'Key' + c.toUpperCase() : /^[0-9]$/.test(c) ? 'Digit' + c : c === ' ' ? 'Space' : '');
  });
  typing.value = '';
});
