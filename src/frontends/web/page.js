// The page's side of the web front end: the canvas, the sound, the keys, the
// start screen, the status line and the reader's own article. Runs before the
// program's module starts (emscripten's pre-js), in the module's scope.
Module.noInitialRun = true;

(function () {
  'use strict';
  var canvas = document.getElementById('screen');
  // The frame's size and the sample rate, as the module gives them once it
  // is ready; until then the canvas keeps the size the page gives it.
  var frameWidth = canvas.width, frameHeight = canvas.height, sampleRate = 0;
  var context = canvas.getContext('2d', { alpha: false });
  var startScreen = document.getElementById('start');
  var statusLine = document.getElementById('status');
  var aspect = document.getElementById('aspect');
  var articleInput = document.getElementById('article');
  var ready = false, started = false;
  var audio = null, audioNode = null;
  var chosenArticle = null;
  var articleCheck = document.getElementById('article-check');

  // What the benchmark and the tests read.
  var stats = { ready: false, startMs: -1, firstFrameMs: -1, framesShown: 0, samplesSent: 0, samplesPlayed: 0,
                underruns: 0, audio: 'none', audioLatencyMs: -1 };
  window.zuvStats = stats;

  // Whole multiples of the frame that fit the window (each 4:3, the shape of
  // a VGA monitor, when asked); the backing store stays the renderer's frame.
  function layout() {
    var shownHeight = aspect.checked ? frameWidth * 3 / 4 : frameHeight;
    var room = { width: window.innerWidth - 16, height: window.innerHeight - 120 };
    var scale = Math.max(1, Math.floor(Math.min(room.width / frameWidth, room.height / shownHeight)));
    canvas.style.width = (frameWidth * scale) + 'px';
    canvas.style.height = (shownHeight * scale) + 'px';
  }
  window.addEventListener('resize', layout);
  aspect.addEventListener('change', layout);
  layout();

  // The music: the machine's samples go to an AudioWorklet through its port.
  // It starts playing once about 46 ms are queued, and lets no more than
  // 100 ms pile up; running dry counts an underrun and waits to refill. Once
  // a second it reports what it played.
  var kWorklet = [
    'class ZuvAudio extends AudioWorkletProcessor {',
    '  constructor() {',
    '    super();',
    '    this.chunks = []; this.offset = 0; this.queued = 0;',
    '    this.playing = false; this.expecting = false; this.underruns = 0; this.played = 0;',
    '    this.port.onmessage = (event) => {',
    '      if (event.data === "stop") { this.expecting = false; return; }',
    '      this.chunks.push(event.data); this.queued += event.data.length; this.expecting = true;',
    '      while (this.queued > sampleRate / 10 && this.chunks.length > 1) {',
    '        this.queued -= this.chunks[0].length - this.offset; this.chunks.shift(); this.offset = 0;',
    '      }',
    '    };',
    '  }',
    '  process(inputs, outputs) {',
    '    const out = outputs[0][0];',
    '    if (!this.playing && this.queued >= 2048) this.playing = true;',
    '    let i = 0;',
    '    while (this.playing && i < out.length && this.chunks.length) {',
    '      const chunk = this.chunks[0];',
    '      const n = Math.min(out.length - i, chunk.length - this.offset);',
    '      out.set(chunk.subarray(this.offset, this.offset + n), i);',
    '      i += n; this.offset += n; this.queued -= n; this.played += n;',
    '      if (this.offset === chunk.length) { this.chunks.shift(); this.offset = 0; }',
    '    }',
    '    out.fill(0, i);',
    '    if (this.playing && i < out.length) {',
    '      this.playing = false;',
    '      if (this.expecting) this.underruns++;',
    '    }',
    '    if (currentFrame % sampleRate < out.length) this.port.postMessage({ underruns: this.underruns, played: this.played });',
    '    return true;',
    '  }',
    '}',
    'registerProcessor("zuv-audio", ZuvAudio);',
  ].join('\n');

  function startAudio() {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || !window.AudioWorkletNode) return;
    try {
      audio = new Context({ sampleRate: sampleRate, latencyHint: 'interactive' });
    } catch (error) {
      return;
    }
    stats.audio = audio.state;
    audio.onstatechange = function () { stats.audio = audio.state; };
    // A page opened from disk may not load a blob: module; a data: URL it may.
    var url = 'data:text/javascript;charset=utf-8,' + encodeURIComponent(kWorklet);
    audio.audioWorklet.addModule(url).then(function () {
      audioNode = new AudioWorkletNode(audio, 'zuv-audio', { numberOfInputs: 0, outputChannelCount: [1] });
      audioNode.port.onmessage = function (event) {
        stats.underruns = event.data.underruns;
        stats.samplesPlayed = event.data.played;
      };
      audioNode.connect(audio.destination);
      stats.audioLatencyMs = 1000 * ((audio.baseLatency || 0) + (audio.outputLatency || 0)) + 2048 / sampleRate * 1000;
    }, function () { audio = null; });
  }

  Module.zuvPage = {
    showFrame: function (rgba) {
      var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, frameWidth * frameHeight * 4);
      context.putImageData(new ImageData(pixels, frameWidth, frameHeight), 0, 0);
      stats.framesShown++;
      if (stats.firstFrameMs < 0 && stats.startMs >= 0) stats.firstFrameMs = performance.now() - stats.startMs;
    },
    playAudio: function (samples) {
      if (!audioNode) return;
      stats.samplesSent += samples.length;
      var floats = new Float32Array(samples.length);
      for (var i = 0; i < samples.length; i++) floats[i] = samples[i] / 32768;
      audioNode.port.postMessage(floats, [floats.buffer]);
    },
    programEnded: function (line) {
      if (audioNode) audioNode.port.postMessage('stop');
      statusLine.textContent = line;
    },
    // The page's address links to the place being read: the reading so far
    // in its fragment, kept as the reader reads, adding no history entry.
    place: function () {
      var found = /(?:^#|&)reading=([0-9a-z.~]*)/.exec(location.hash);
      return found ? found[1] : '';
    },
    readingChanged: function (reading) {
      var address = location.href.split('#')[0] + (reading ? '#reading=' + reading : '');
      try { history.replaceState(history.state, '', address); } catch (error) { /* an address the page may not set */ }
    },
    // What zuv-check says of the article read (as text, never as markup).
    articleChecked: function (conversion, report, fit) {
      document.getElementById('conversion').textContent = conversion;
      document.getElementById('verdict').textContent = fit ? 'The article is fit to publish.'
        : 'The article is not fit to publish: the checker\'s findings, by line.';
      document.getElementById('findings').textContent = report;
      articleCheck.hidden = false;
    },
    prepareRun: function () {
      statusLine.textContent = '';
      if (chosenArticle) {
        FS.writeFile('/zuv-05.txt', chosenArticle.bytes);
        statusLine.textContent = chosenArticle.again ? chosenArticle.name + ' has changed: read again at the same place.'
          : 'Reading ' + chosenArticle.name + ' as the issue.';
        chosenArticle = null;
      }
    },
  };

  function start() {
    if (started || !ready) return;
    started = true;
    startScreen.remove();
    stats.startMs = performance.now();
    startAudio();
    callMain([]);
  }

  Module.onRuntimeInitialized = function () {
    frameWidth = canvas.width = Module.ccall('zuv_frame_width', 'number', [], []);
    frameHeight = canvas.height = Module.ccall('zuv_frame_height', 'number', [], []);
    sampleRate = Module.ccall('zuv_sample_rate', 'number', [], []);
    layout();
    ready = true;
    stats.ready = true;
  };

  window.addEventListener('keydown', function (event) {
    if (!started) {
      if (!ready) return;
      event.preventDefault();
      start();
      return;
    }
    // AltGr types a layout's character; some systems report it as Ctrl+Alt.
    var altGraph = event.getModifierState && event.getModifierState('AltGraph');
    var ctrl = event.ctrlKey && !altGraph, alt = event.altKey && !altGraph;
    var handled = Module.ccall('zuv_key_event', 'number',
      ['string', 'string', 'number', 'number', 'number'],
      [event.key, event.code, event.shiftKey ? 1 : 0, ctrl ? 1 : 0, alt ? 1 : 0]);
    // Keys of the PC keyboard are the issue's, not the browser's: no
    // scrolling on Space or Page Down, no leaving on Esc.
    if (handled) event.preventDefault();
  });
  startScreen.addEventListener('click', start);
  canvas.addEventListener('click', start);

  // An article the page can read again (a dropped file's handle, where the
  // browser gives one) is looked at once a second; when it has changed the
  // viewer reads it again at the same place, so that an editor sees each
  // save where they were reading.
  var watched = null;
  function versionOf(file) { return file.lastModified + ':' + file.size; }
  function watchArticle(handle, file) {
    watched = handle ? { handle: handle, version: versionOf(file) } : null;
  }
  setInterval(function () {
    var now = watched;
    if (!now || !started) return;
    now.handle.getFile().then(function (file) {
      if (watched !== now || versionOf(file) === now.version) return;
      now.version = versionOf(file);
      return file.arrayBuffer().then(function (bytes) {
        if (watched !== now) return;
        chosenArticle = { name: file.name, bytes: new Uint8Array(bytes), again: true };
        Module.ccall('zuv_restart_at_place', null, [], []);
      });
    }).catch(function () {
      // Moved away or no longer readable: the page reads what it has.
      if (watched === now) watched = null;
    });
  }, 1000);
  Module.zuvPage.watchArticle = watchArticle;

  // The reader's own article: it replaces zuv-05.txt and the viewer starts
  // again on it.
  function useArticle(file) {
    if (!file) return;
    file.arrayBuffer().then(function (bytes) {
      chosenArticle = { name: file.name, bytes: new Uint8Array(bytes) };
      if (!started) {
        start();
      } else {
        Module.ccall('zuv_restart', null, [], []);
      }
    });
  }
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
})();
