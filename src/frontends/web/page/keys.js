// The keys: before the start any key but the browser's and the controls'
// starts the issue; while it runs the PC keyboard's keys go to the program
// (zuv_key_event) and are kept from the browser; the browser's own keys stay
// the browser's whatever runs, and once the issue has ended every key is.
var stage = document.getElementById('stage');

// Zoom, reload, close and new tab or window, the address bar, full screen,
// developer tools, and anything with the system's Meta key.
function isBrowserKey(event) {
  if (event.metaKey) return true;
  if (event.key === 'F5' || event.key === 'F11' || event.key === 'F12') return true;
  if (!event.ctrlKey || event.altKey) return false;
  if (event.shiftKey && /^Key[IJCTN]$/.test(event.code)) return true;
  return /^(Equal|Minus|Digit0|NumpadAdd|NumpadSubtract|Numpad0|KeyR|KeyW|KeyT|KeyN|KeyL|Tab|PageUp|PageDown)$/.test(event.code) ||
    event.key === '+' || event.key === '-' || event.key === '=' || event.key === '0';
}
// A control of the page (a button, the file chooser, the box) keeps the
// keys that work it.
function onControl(event) {
  var target = event.target;
  return target && target !== document.body && target !== stage && /^(BUTTON|INPUT|LABEL|SELECT)$/.test(target.tagName) &&
    target.id !== 'typing';
}

function beforeStart(event) {
  // Tab and the controls' own keys reach the controls; modifiers alone
  // start nothing.
  if (event.key === 'Tab' || /^(Shift|Control|Alt|Meta|AltGraph|CapsLock)$/.test(event.key)) return;
  if (onControl(event) && (event.key === 'Enter' || event.key === ' ')) return;
  event.preventDefault();
  page.fire('start');
}

function whileRunning(event) {
  // Ctrl+C copies the text the reader selected; without a selection it is
  // the PC's break key.
  if (event.ctrlKey && event.code === 'KeyC' && String(window.getSelection())) return;
  // AltGr types a layout's character; some systems report it as Ctrl+Alt.
  var altGraph = event.getModifierState && event.getModifierState('AltGraph');
  var ctrl = event.ctrlKey && !altGraph, alt = event.altKey && !altGraph;
  var handled = page.call('zuv_key_event', 'number',
    ['string', 'string', 'number', 'number', 'number'],
    [event.key, event.code, event.shiftKey ? 1 : 0, ctrl ? 1 : 0, alt ? 1 : 0]);
  // Keys of the PC keyboard are the issue's, not the browser's: no
  // scrolling on Space or Page Down, no leaving on Esc.
  if (handled) {
    event.preventDefault();
    page.fire('keySent', event.key);
  }
}

window.addEventListener('keydown', function (event) {
  if (isBrowserKey(event)) return;
  if (page.stage === 'waiting') beforeStart(event);
  else if (page.running()) whileRunning(event);
});
// The screen is an application a screen reader passes the keys to: it takes
// the focus when the issue starts.
page.on('start', function () { stage.focus({ preventScroll: true }); });
