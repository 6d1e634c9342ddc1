// The tune to take away: the module itself, its VGM and its WAV of
// two loops with the 8-second fade, each made by the program
// (tools/zuv_web/tune_downloads.cpp, zuv-music's own code) into the page's
// file system and handed to the browser as a download. The WAV takes some
// seconds of work, so it is made a slice at a time between the browser's
// tasks, its button saying how far it has come.
var moduleButton = document.getElementById('tune-hsc');
var vgmButton = document.getElementById('tune-vgm');
var wavButton = document.getElementById('tune-wav');
var kWavLabel = wavButton.textContent;
var kTuneFolder = '/tune';

page.on('ready', function () {
  FS.mkdir(kTuneFolder);
  moduleButton.disabled = vgmButton.disabled = wavButton.disabled = false;
});

// The file the program made at `path`, handed to the browser as `name`,
// and taken out of the page's file system.
function save(path, name, type) {
  var url = URL.createObjectURL(new Blob([FS.readFile(path)], { type: type }));
  FS.unlink(path);
  var link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The browser has the file once the click's download has begun.
  setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
}

function failed(what) { page.fire('status', 'The tune\'s ' + what + ' could not be made.'); }

function made(call, name, type) {
  var path = kTuneFolder + '/' + name;
  if (page.call(call, 'number', ['string'], [path])) save(path, name, type);
  else failed(name);
}

moduleButton.addEventListener('click', function () { made('zuv_tune_write_module', 'zuv05.hsc', 'application/octet-stream'); });
vgmButton.addEventListener('click', function () { made('zuv_tune_write_vgm', 'zuv05.vgm', 'audio/x-vgm'); });

wavButton.addEventListener('click', function () {
  var name = 'zuv05.wav', path = kTuneFolder + '/' + name;
  if (!page.call('zuv_tune_start_wav', 'number', ['string'], [path])) return failed(name);
  wavButton.disabled = true;
  (function slice() {
    var done = page.call('zuv_tune_write_wav', 'number', [], []);
    if (done >= 0 && done < 1000) {
      wavButton.textContent = kWavLabel + ' (' + Math.floor(done / 10) + ' %)';
      setTimeout(slice, 0);
      return;
    }
    wavButton.textContent = kWavLabel;
    wavButton.disabled = false;
    if (done === 1000) save(path, name, 'audio/wav');
    else failed(name);
  })();
});
