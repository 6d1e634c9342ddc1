// Carrying on where the reader stopped: the page keeps the place being read
// in the browser's storage, one entry an article fingerprint
// ("zuv-place-FINGERPRINT"), as its address changes and, once a run ends,
// without the Esc that ended it. A page opened without a place in its
// address on an article with a kept place offers "Carry on where you
// stopped" (#carry-on): chosen, the issue starts at that place, its keys run
// unseen, so the title is not shown again; any other start reads the issue
// from its beginning. Another article has another fingerprint: it starts
// fresh. Storage the browser refuses (private windows, a full quota) keeps
// nothing, and offers nothing.
var carryOnButton = document.getElementById('carry-on');
var kKeptPrefix = 'zuv-place-';

function fingerprintOf(place) {
  var found = /(?:^|&)a=([0-9a-f]{8})(?:&|$)/.exec(place);
  return found ? found[1] : '';
}
function keep(place) {
  var fingerprint = fingerprintOf(place);
  if (!fingerprint) return;
  try {
    if (/&r=$/.test(place)) localStorage.removeItem(kKeptPrefix + fingerprint);
    else localStorage.setItem(kKeptPrefix + fingerprint, place);
  } catch (error) { /* storage refused: nothing kept */ }
}
function keptFor(fingerprint) {
  try { return localStorage.getItem(kKeptPrefix + fingerprint) || ''; } catch (error) { return ''; }
}

page.on('placeKept', keep);
page.answers.keepPlace = keep;

page.on('ready', function () {
  if (location.hash.length > 1) return;
  var kept = keptFor(UTF8ToString(Module._zuv_article_fingerprint()));
  if (!kept) return;
  carryOnButton.hidden = false;
  carryOnButton.addEventListener('click', function () {
    try { history.replaceState(history.state, '', location.href.split('#')[0] + '#' + kept); } catch (error) { return; }
    page.fire('start');
  });
});
page.on('start', function () { carryOnButton.hidden = true; });
