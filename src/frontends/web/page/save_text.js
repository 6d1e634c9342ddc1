// "Save the issue as text": the whole issue in the article the program
// reads, section by section as the reader reads it, made by the program
// (zuv_issue_as_text, the function zuv-check --export text uses) and saved
// by the browser as a file. Offered once the module is ready. The call goes
// to the export itself, not through ccall: while the program sleeps
// (Asyncify), ccall answers with a promise kept until the program ends.
var kFileName = 'zuv-05-issue.txt';
var saveButton = document.getElementById('save-text');

page.on('ready', function () { saveButton.hidden = false; });
saveButton.addEventListener('click', function () {
  var text = UTF8ToString(Module['_zuv_issue_as_text']());
  var link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([text], {type: 'text/plain;charset=utf-8'}));
  link.download = kFileName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(function () { URL.revokeObjectURL(link.href); }, 0);
});
