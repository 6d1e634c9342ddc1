// The page's address links to the place being read: its fragment holds the
// place's exact form (#v=1&a=FINGERPRINT&r=READING, tools/place_text.h),
// kept as the reader reads, adding no history entry. The program hands the
// page the form's head when a run begins and then only what each key adds,
// so a key costs the same at any length of reading. Each new address costs
// the browser's own process some 20 ms (its session history, whatever the
// address's length): set on every key, 20 keys a second cost it some 40 %
// of a core. The address is set at most once a second, from what the page
// holds, so that it lags the reader by no more than that. An address whose
// place the program refuses (not a place, one made on another article or
// in a later format, or a reading past what one can hold) is said so on the
// line under the canvas and taken out of the address; the issue starts from
// its beginning.
var kAddressEveryMs = 1000;
var placeHead = '', placeReading = '', addressTimer = 0, addressSetMs = -Infinity;

function setAddress() {
  addressTimer = 0;
  addressSetMs = performance.now();
  var place = placeReading ? placeHead + placeReading : '';
  var address = location.href.split('#')[0] + (place ? '#' + place : '');
  try { history.replaceState(history.state, '', address); } catch (error) { /* an address the page may not set */ }
  // Kept for carrying on (carry_on.js) while the reader reads; a run that
  // ends keeps its own (keepPlace), without the Esc that ended it.
  if (place && page.running()) page.fire('placeKept', place);
}
function setAddressSoon() {
  if (addressTimer) return;
  var waitMs = addressSetMs + kAddressEveryMs - performance.now();
  if (waitMs <= 0) setAddress();
  else addressTimer = setTimeout(setAddress, waitMs);
}

page.answers.place = function () { return location.hash.replace(/^#/, ''); };
page.answers.placeRefused = function (why) {
  page.fire('status', why.charAt(0).toUpperCase() + why.slice(1) + ': the issue starts from the beginning.');
  placeReading = '';
  setAddress();
};
page.answers.readingBegun = function (head) {
  page.fire('readingBegun', head);
  placeHead = head;
  placeReading = '';
  setAddressSoon();
};
page.answers.readingGrew = function (added) {
  page.fire('readingGrew', added);
  placeReading += added;
  setAddressSoon();
};
