// While the program reads a long article before its first section, how far
// it has got, on the line under the canvas: the line the program makes
// (frontends/file_progress_line.h). Once the read is over the line says
// again what it said before ("Reading own.txt as the issue.").
var progressShown = false, lineBefore = '';
page.on('status', function (text) { if (!progressShown) lineBefore = text; });
function forget() { progressShown = false; lineBefore = ''; }
page.on('restart', forget);
page.on('readAgain', forget);
page.answers.fileProgress = function (line) {
  if (!line && !progressShown) return;
  progressShown = line !== '';
  page.fire('status', progressShown ? line : lineBefore);
};
