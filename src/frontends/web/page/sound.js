// Mute and volume (0-100): a share of what is sent to the worklet, nothing
// else; kept in the browser's storage.
var muteButton = document.getElementById('mute');
var volumeRange = document.getElementById('volume');

// The storage, where the browser allows it (a private window may not).
function storage(key, value) {
  try {
    if (value === undefined) return window.localStorage.getItem(key);
    window.localStorage.setItem(key, value);
  } catch (error) {
    return null;
  }
  return null;
}
var volume = Number(storage('zuv.volume') ?? 100);
if (!(volume >= 0 && volume <= 100)) volume = 100;
var muted = storage('zuv.muted') === '1';

function show() {
  volumeRange.value = String(volume);
  muteButton.setAttribute('aria-pressed', String(muted));
  muteButton.textContent = muted ? 'Sound' : 'Mute';
  storage('zuv.volume', String(volume));
  storage('zuv.muted', muted ? '1' : '0');
}
page.soundGain = function () { return muted ? 0 : volume / 100; };
muteButton.addEventListener('click', function () {
  muted = !muted;
  show();
});
volumeRange.addEventListener('input', function () {
  volume = Math.max(0, Math.min(100, Math.round(Number(volumeRange.value))));
  muted = false;
  show();
});
show();
