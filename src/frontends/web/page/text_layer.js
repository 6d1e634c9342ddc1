// The text layer: one transparent line of text over each row of cells,
// stretched to the row's cells as pdf.js lays its text over a page, so that
// a selection or the browser's find marks the characters shown. The rows
// are the module's (page.rows), made once it is ready. Fires `textShown`
// with the screen's rows whenever the program shows changed text.
var textLayer = document.getElementById('text');
var textRows = [];
// Two letters or digits in a row: a word, not a stroke of a picture.
var kWord = /[0-9A-Za-z\u00C0-\u024F]{2}/;
var measure = document.createElement('canvas').getContext('2d');

function layoutText(box) {
  textLayer.style.width = box.width + 'px';
  textLayer.style.height = box.height + 'px';
  if (!page.rows) return;
  var rowHeight = box.height / page.rows;
  var font = rowHeight + 'px monospace';
  measure.font = font;
  var width = measure.measureText('M'.repeat(page.columns)).width || 1;
  textLayer.style.font = font;
  textLayer.style.lineHeight = rowHeight + 'px';
  textRows.forEach(function (element, index) {
    element.style.top = (index * rowHeight) + 'px';
    element.style.transform = 'scaleX(' + (box.width / width) + ')';
  });
}

page.on('ready', function () {
  for (var row = 0; row < page.rows; row++) {
    var line = document.createElement('div');
    textLayer.appendChild(line);
    textRows.push(line);
  }
  layoutText(page.box);
});
page.on('laidOut', layoutText);

page.answers.showText = function (text) {
  var rows = text.split('\n').slice(0, page.rows);
  rows.forEach(function (rowText, index) {
    if (textRows[index].textContent === rowText) return;
    textRows[index].textContent = rowText;
    // A row without a word (a picture's, a rule) is kept from screen
    // readers, which would spell out its punctuation; its text stays
    // selectable and found.
    if (kWord.test(rowText)) textRows[index].removeAttribute('aria-hidden');
    else textRows[index].setAttribute('aria-hidden', 'true');
  });
  page.fire('textShown', rows);
};
