// The reader's own controls of places: "Copy link" (and Alt+L) copies a
// link to the line at the window's top, in the short form a person can
// read (#v=1&a=FINGERPRINT&s=SECTION&l=LINE, made by the program as zuv
// makes it), and shows it as #place-link; "Back" runs the reading again
// without its last key (the Esc that ended it too, while the end screen
// stays), and pressed again walks back key by key; Alt+Left is Back too,
// as in zuv's window and terminal (the program's BIOS call gives it no
// keystroke for Alt+Left), and is kept from the browser's history once the
// issue has started. Alt+L never reaches the program: the page takes it
// before the PC keyboard does.
var copyButton = document.getElementById('copy-link');
var placeLink = document.getElementById('place-link');
var backButton = document.getElementById('back');

function copyLink() {
  if (!page.started()) return;
  // Called directly, not through ccall: while the program sleeps (Asyncify)
  // ccall hands back a promise.
  var place = UTF8ToString(Module._zuv_place_link());
  if (!place) {
    page.fire('status', 'No link yet: the issue has not shown a section.');
    return;
  }
  var link = location.href.split('#')[0] + '#' + place;
  placeLink.href = link;
  placeLink.textContent = 'Link to this line';
  placeLink.hidden = false;
  var copied = navigator.clipboard && navigator.clipboard.writeText ? navigator.clipboard.writeText(link) : Promise.reject();
  copied.then(function () { page.fire('status', 'Link copied: ' + link); },
    function () { page.fire('status', 'Link (copy it from "Link to this line"): ' + link); });
}
copyButton.addEventListener('click', copyLink);
window.addEventListener('keydown', function (event) {
  if (!event.altKey || event.ctrlKey || event.metaKey) return;
  if (event.code === 'KeyL') {
    event.preventDefault();
    event.stopImmediatePropagation();
    copyLink();
  } else if (event.code === 'ArrowLeft' && page.started()) {
    event.preventDefault();
    event.stopImmediatePropagation();
    page.fire('back');
  }
}, true);
backButton.addEventListener('click', function () { page.fire('back'); });

// Takes the reading to section `section` with its line `line` at the
// window's top (find's hits, bookmarks), by the keys a reader would press
// from where they are, run after the reading so far (tools/zuv_web's
// zuv_go_to); before the issue has started, the issue starts there.
page.goTo = function (section, line) {
  var place = UTF8ToString(Module._zuv_go_to(section, line));
  if (page.started()) {
    page.fire('readAgain');
    return;
  }
  try { history.replaceState(history.state, '', location.href.split('#')[0] + '#' + place); } catch (error) { return; }
  page.fire('start');
};
// A new article's reading starts over: the old link is for the old one.
page.on('restart', function () { placeLink.hidden = true; });
