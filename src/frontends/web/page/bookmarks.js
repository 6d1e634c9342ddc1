// Bookmarks: "Add a bookmark" (#bookmark, or Alt+B, which the page keeps
// from the program) keeps the line at the window's top under a name, its
// section's name and the line's words, made by the program from the
// article as the viewer shows it. #bookmarks lists them: choosing one takes
// the reading there by keys (page.goTo), its link ("link") is the place's
// short form to pass on, and "remove" takes it away. They are kept in the
// browser's storage beside the kept reading, one list an article
// fingerprint ("zuv-bookmarks-FINGERPRINT").
var bookmarkButton = document.getElementById('bookmark');
var bookmarkList = document.getElementById('bookmarks');
var kBookmarksPrefix = 'zuv-bookmarks-';
var bookmarksOf = '', bookmarks = [];

function storeBookmarks() {
  try { localStorage.setItem(kBookmarksPrefix + bookmarksOf, JSON.stringify(bookmarks)); } catch (error) { /* not kept */ }
}
function showBookmarks() {
  bookmarkList.textContent = '';
  bookmarks.forEach(function (mark, index) {
    var item = document.createElement('li');
    var go = document.createElement('button');
    go.type = 'button';
    go.className = 'go';
    go.textContent = mark.name;
    go.addEventListener('click', function () { page.goTo(mark.section, mark.line); });
    var link = document.createElement('a');
    link.href = location.href.split('#')[0] + '#v=1&a=' + bookmarksOf + '&s=' + mark.section + '&l=' + mark.line;
    link.textContent = 'link';
    var remove = document.createElement('button');
    remove.type = 'button';
    remove.textContent = 'remove';
    remove.addEventListener('click', function () {
      bookmarks.splice(index, 1);
      storeBookmarks();
      showBookmarks();
    });
    item.append(go, ' ', link, ' ', remove);
    bookmarkList.appendChild(item);
  });
}
// The list of the article a run reads (its fingerprint, from the address's head).
function useBookmarksOf(fingerprint) {
  if (!fingerprint || fingerprint === bookmarksOf) return;
  bookmarksOf = fingerprint;
  try { bookmarks = JSON.parse(localStorage.getItem(kBookmarksPrefix + fingerprint) || '[]'); } catch (error) { bookmarks = []; }
  showBookmarks();
}
page.on('ready', function () { useBookmarksOf(UTF8ToString(Module._zuv_article_fingerprint())); });
page.on('readingBegun', function (head) {
  var found = /(?:^|&)a=([0-9a-f]{8})/.exec(head);
  if (found) useBookmarksOf(found[1]);
});

function addBookmark() {
  if (!page.started()) return;
  var mark = UTF8ToString(Module._zuv_bookmark()).split('\t');
  if (mark.length < 3) return;
  bookmarks.push({ section: Number(mark[0]), line: Number(mark[1]), name: mark[2] });
  storeBookmarks();
  showBookmarks();
  page.fire('status', 'Bookmarked: ' + mark[2]);
}
bookmarkButton.addEventListener('click', addBookmark);
window.addEventListener('keydown', function (event) {
  if (event.altKey && !event.ctrlKey && !event.metaKey && event.code === 'KeyB') {
    event.preventDefault();
    event.stopImmediatePropagation();
    addBookmark();
  }
}, true);
