// The issue the page carries: its article in the page's data block (the
// CP437 bytes in base64; `zuv-check --page` writes a page with another
// there), written as zuv-05.txt once the module is ready, so that the
// page's find and its offer to carry on see it before the first run. A
// reader's own article takes its place when a run starts (article.js).
var issueBlock = document.getElementById('zuv-article');

page.on('ready', function () {
  var text = atob(issueBlock.textContent.trim());
  var bytes = new Uint8Array(text.length);
  for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  FS.writeFile('/zuv-05.txt', bytes);
});
