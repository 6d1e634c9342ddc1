// While the program reads a long article before its first section, how far
// it has got, on the line under the canvas: the line the program makes
// (frontends/file_progress_line.h), taken away once the read is over.
var progressShown = false;
page.answers.fileProgress = function (line) {
  if (!line && !progressShown) return;
  progressShown = line !== '';
  page.fire('status', line);
};
