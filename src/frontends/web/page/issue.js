// The issue the page carries: its article in the page's data block (the
// CP437 bytes in base64; `zuv-check --page` writes a page with another
// there), written as zuv-05.txt for the first run. A reader's own article
// takes its place after that (article.js).
var issueBlock = document.getElementById('zuv-article');
var issueWritten = false;

page.on('runStarted', function () {
  if (issueWritten) return;
  issueWritten = true;
  var text = atob(issueBlock.textContent.trim());
  var bytes = new Uint8Array(text.length);
  for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  FS.writeFile('/zuv-05.txt', bytes);
});
