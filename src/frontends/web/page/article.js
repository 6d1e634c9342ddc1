// The reader's own article: a chosen or dropped file replaces zuv-05.txt
// and the viewer starts again on it. Files are read as they come; the last
// one handed over wins, however long an earlier one takes to read. An
// article the page can read again (a dropped file's handle, where the
// browser gives one) is looked at once a second; when it has changed the
// viewer reads it again at the same place, so that an editor sees each save
// where they were reading. Under the canvas: what zuv-check says of it, in
// the page's words and by the file's own name, the verdict first and the
// findings open when it is not fit, said to a screen reader; an article the
// page made into CP437 is offered as it made it.
var articleInput = document.getElementById('article');
var articleCheck = document.getElementById('article-check');
var chosenArticle = null;
var articleName = 'zuv-05.txt';
var convertedUrl = null;
var articleTicket = 0;
var watched = null;

function useArticle(file) {
  if (!file) return;
  var ticket = ++articleTicket;
  file.arrayBuffer().then(function (bytes) {
    if (ticket !== articleTicket) return;
    chosenArticle = { name: file.name, bytes: new Uint8Array(bytes) };
    if (!page.fire('start')) page.fire('restart');
  });
}

// Each run reads the article last handed over, if any, as the issue.
page.on('runStarted', function () {
  if (!chosenArticle) return;
  FS.writeFile('/zuv-05.txt', chosenArticle.bytes);
  articleName = chosenArticle.name;
  page.fire('status', chosenArticle.again ? chosenArticle.name + ' has changed: read again at the same place.'
    : 'Reading ' + chosenArticle.name + ' as the issue.');
  chosenArticle = null;
});

function versionOf(file) { return file.lastModified + ':' + file.size; }
function watchArticle(handle, file) {
  watched = handle ? { handle: handle, version: versionOf(file) } : null;
}
setInterval(function () {
  var now = watched;
  if (!now || !page.started()) return;
  now.handle.getFile().then(function (file) {
    if (watched !== now || versionOf(file) === now.version) return;
    now.version = versionOf(file);
    return file.arrayBuffer().then(function (bytes) {
      if (watched !== now) return;
      chosenArticle = { name: file.name, bytes: new Uint8Array(bytes), again: true };
      page.fire('readAgain');
    });
  }).catch(function () {
    // Moved away or no longer readable: the page reads what it has.
    if (watched === now) watched = null;
  });
}, 1000);
page.answers.watchArticle = watchArticle;

// A save of the watched article that moved sections: the checker's word of
// it beside the canvas for a few seconds, the reading at its place.
var sectionsMoved = document.getElementById('sections-moved');
var kSectionsMovedShownMs = 8000;
var sectionsMovedTimer = null;
page.answers.sectionsMoved = function (note) {
  sectionsMoved.textContent = note;
  sectionsMoved.hidden = false;
  clearTimeout(sectionsMovedTimer);
  sectionsMovedTimer = setTimeout(function () { sectionsMoved.hidden = true; }, kSectionsMovedShownMs);
};

// The name the checker's findings give the article read.
page.answers.articleName = function () { return articleName; };

// What zuv-check says of the article read (as text, never as markup).
page.answers.articleChecked = function (conversion, report, fit, converted) {
  var verdict = fit ? articleName + ' is fit to publish.'
    : articleName + ' is not fit to publish: what to mend, by line, below.';
  document.getElementById('verdict').textContent = verdict;
  document.getElementById('verdict-said').textContent = verdict;
  document.getElementById('check-details').open = !fit;
  articleCheck.classList.toggle('unfit', !fit);
  document.getElementById('conversion').textContent = conversion;
  document.getElementById('findings').textContent = report;
  if (convertedUrl) URL.revokeObjectURL(convertedUrl);
  convertedUrl = converted ? URL.createObjectURL(new Blob([FS.readFile('/zuv-05.txt')], { type: 'text/plain' })) : null;
  document.getElementById('converted-link').href = convertedUrl || '';
  document.getElementById('converted').hidden = !converted;
  articleCheck.hidden = false;
};

document.getElementById('choose').addEventListener('click', function () { articleInput.click(); });
articleInput.addEventListener('change', function () {
  watchArticle(null);
  useArticle(articleInput.files[0]);
  articleInput.value = '';
});
window.addEventListener('dragover', function (event) { event.preventDefault(); document.body.classList.add('dropping'); });
window.addEventListener('dragleave', function () { document.body.classList.remove('dropping'); });
window.addEventListener('drop', function (event) {
  event.preventDefault();
  document.body.classList.remove('dropping');
  var file = event.dataTransfer.files[0];
  var item = event.dataTransfer.items && event.dataTransfer.items[0];
  watchArticle(null);
  if (file && item && item.getAsFileSystemHandle) {
    item.getAsFileSystemHandle().then(function (handle) {
      if (handle && handle.kind === 'file') watchArticle(handle, file);
    }, function () {});
  }
  useArticle(file);
});
