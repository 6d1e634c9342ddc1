// The page's address links to the place being read: the reading so far in
// its fragment (#reading=…), kept as the reader reads, adding no history
// entry. Each new address costs the browser's own process some 20 ms (its
// session history, whatever the address's length): set on every key, 20
// keys a second cost it some 40 % of a core. The address is set at most
// once a second, always to the latest reading, so that it lags the reader
// by no more than that. An address whose reading the program refuses (not
// a reading, or one past what a reading can hold) is said so on the line
// under the canvas and taken out of the address; the issue starts from its
// beginning.
var kAddressEveryMs = 1000;
var readingForAddress = null, addressTimer = 0, addressSetMs = -Infinity;

function setAddress() {
  addressTimer = 0;
  addressSetMs = performance.now();
  var address = location.href.split('#')[0] + (readingForAddress ? '#reading=' + readingForAddress : '');
  try { history.replaceState(history.state, '', address); } catch (error) { /* an address the page may not set */ }
}

page.answers.place = function () {
  var found = /(?:^#|&)reading=([^&]*)/.exec(location.hash);
  return found ? found[1] : '';
};
page.answers.placeRefused = function (why) {
  page.fire('status', why.charAt(0).toUpperCase() + why.slice(1) + ': the issue starts from the beginning.');
  readingForAddress = null;
  setAddress();
};
page.answers.readingChanged = function (reading) {
  readingForAddress = reading;
  if (addressTimer) return;
  var waitMs = addressSetMs + kAddressEveryMs - performance.now();
  if (waitMs <= 0) setAddress();
  else addressTimer = setTimeout(setAddress, waitMs);
};
