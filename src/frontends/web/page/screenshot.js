// The picture on the canvas as a PNG (#screenshot), made by the program
// with the PNG writer zuv-capture's `png` uses, so the file is the native
// capture's of the same frame byte for byte. The call goes to the export
// itself, not through ccall: while the program sleeps (Asyncify), ccall
// answers with a promise.
var kFileName = 'zuv-05-screen.png';
var shotButton = document.getElementById('screenshot');

page.on('ready', function () { shotButton.hidden = false; });
shotButton.addEventListener('click', function () {
  var bytes = Module['_zuv_screenshot']();
  var size = Module['_zuv_screenshot_size']();
  if (size === 0) return page.fire('status', 'There is no picture to save yet.');
  var link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([HEAPU8.slice(bytes, bytes + size)], {type: 'image/png'}));
  link.download = kFileName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(function () { URL.revokeObjectURL(link.href); }, 0);
});
