// Mute (#mute) and volume (#volume, 0-100): a share of what is played and
// nothing else, the program's samples made as ever; muted, the worklet gets
// zeros. The reader's choice is kept in the browser's storage for the next
// visit.
var muteButton = document.getElementById('mute');
var volumeRange = document.getElementById('volume');
var kVolumeKey = 'zuv.volume', kMutedKey = 'zuv.muted';

function stored(key) {
  try {
    return window.localStorage.getItem(key);
  } catch (error) {
    return null;  // storage refused (a private window's setting)
  }
}
function store(key, value) {
  try {
    window.localStorage.setItem(key, value);
  } catch (error) {
    // Not kept, as the browser wants; the control still works.
  }
}

var volume = Number(stored(kVolumeKey));
if (stored(kVolumeKey) === null || !(volume >= 0 && volume <= 100)) volume = 100;
var muted = stored(kMutedKey) === '1';

function show() {
  volumeRange.value = String(volume);
  muteButton.setAttribute('aria-pressed', muted ? 'true' : 'false');
  muteButton.textContent = muted ? 'Sound' : 'Mute';
}
// The share of each sample the worklet gets.
page.soundGain = function () { return muted ? 0 : volume / 100; };

muteButton.addEventListener('click', function () {
  muted = !muted;
  store(kMutedKey, muted ? '1' : '0');
  show();
});
volumeRange.addEventListener('input', function () {
  volume = Math.max(0, Math.min(100, Math.round(Number(volumeRange.value))));
  muted = false;
  store(kVolumeKey, String(volume));
  store(kMutedKey, '0');
  show();
});
show();
