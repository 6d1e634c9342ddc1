// Finding a word in the whole issue, not only the 25 rows on the screen (the
// browser's own find sees only those): #find takes the word, and #find-hits
// lists every line of the article the program reads that shows it, with its
// section and line, each a button. Choosing one takes the reading there by
// the keys a reader would press from where they are (Left or Right, then
// Page Up or Down, Up or Down: tools/place_text.h), the hit's line at the
// window's top, or its section's last page; before the issue has started,
// the issue starts there. The keys typed in the box are the box's, never
// the program's.
var findForm = document.getElementById('find-form');
var findBox = document.getElementById('find');
var findSaid = document.getElementById('find-said');
var findHits = document.getElementById('find-hits');

findBox.addEventListener('keydown', function (event) { event.stopPropagation(); });
findForm.addEventListener('submit', function (event) {
  event.preventDefault();
  findHits.textContent = '';
  var word = findBox.value.trim();
  if (!word || page.stage === 'loading') return;
  var size = lengthBytesUTF8(word) + 1;
  var words = _malloc(size);
  stringToUTF8(word, words, size);
  var found = UTF8ToString(Module._zuv_find(words));
  _free(words);
  var hits = found ? found.replace(/\n$/, '').split('\n') : [];
  findSaid.textContent = hits.length === 0 ? '"' + word + '" is nowhere in the issue.'
    : '"' + word + '": ' + hits.length + (hits.length === 1 ? ' line.' : ' lines.');
  hits.forEach(function (hit) {
    var parts = hit.split('\t');
    var item = document.createElement('li');
    var button = document.createElement('button');
    button.type = 'button';
    button.dataset.section = parts[0];
    button.dataset.line = parts[1];
    button.dataset.articleLine = parts[2];
    button.textContent = 'Section ' + parts[0] + ', line ' + parts[1] + ': ' + parts[3];
    button.addEventListener('click', function () { page.goTo(Number(parts[0]), Number(parts[1])); });
    item.appendChild(button);
    findHits.appendChild(item);
  });
});
