// Pause (the Pause key, #pause, a hidden tab) holds emulated time: the
// program's holdTime waits while page.answers.paused says so. A key or the
// button goes on, the key going no further, as the PC BIOS's Pause took it.
var button = document.getElementById('pause');
var mark = document.getElementById('paused-mark');
var paused = false, pausedByHiding = false;

function setPaused(now) {
  if (now && !page.running()) return;
  paused = now;
  if (!now) pausedByHiding = false;
  button.setAttribute('aria-pressed', String(now));
  button.textContent = now ? 'Go on' : 'Pause';
  mark.hidden = !now;
  page.fire('paused', now);
}
page.answers.paused = function () { return paused; };

button.addEventListener('click', function () { setPaused(!paused); });
// Before the keys room: a key while paused goes on and nowhere else.
window.addEventListener('keydown', function (event) {
  if (paused && !/^(Shift|Control|Alt|Meta|AltGraph|CapsLock)$/.test(event.key)) {
    // Enter and Space on the focused button work it (its click goes on).
    if (event.target === button && (event.key === 'Enter' || event.key === ' ')) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    setPaused(false);
  } else if (event.code === 'Pause' && !event.ctrlKey && page.running()) {
    event.preventDefault();
    event.stopImmediatePropagation();
    setPaused(true);
  }
}, true);
document.addEventListener('visibilitychange', function () {
  if (document.hidden && !paused && page.running()) {
    setPaused(true);
    pausedByHiding = true;
  } else if (!document.hidden && pausedByHiding) {
    setPaused(false);
  }
});
// A run that ends, or gives way to another, is not paused.
page.on('ended', function () { setPaused(false); });
page.on('restart', function () { setPaused(false); });
page.on('readAgain', function () { setPaused(false); });
