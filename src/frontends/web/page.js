// The page's side of the web front end: the canvas, the text layer, the
// sound, the keys and the touch gestures, the start screen, the status line
// and the reader's own article. Runs before the program's module starts
// (emscripten's pre-js), in the module's scope.
Module.noInitialRun = true;

(function () {
  'use strict';
  var kColumns = 80, kRows = 25;
  // The frame as the renderer made it, shown at a whole multiple with sharp
  // pixels (every glyph row as tall as the next), which the glass around it
  // then scales to the box in one step. Its size and the sample rate are the
  // module's, given once it is ready; until then the canvas keeps the size
  // the page gives it.
  var canvas = document.getElementById('screen');
  var frameWidth = canvas.width, frameHeight = canvas.height, sampleRate = 0;
  var context = canvas.getContext('2d', { alpha: false });
  var glass = document.getElementById('glass');
  var stage = document.getElementById('stage');
  var textLayer = document.getElementById('text');
  var startScreen = document.getElementById('start');
  var statusLine = document.getElementById('status');
  var spoken = document.getElementById('spoken');
  var aspect = document.getElementById('aspect');
  var articleInput = document.getElementById('article');
  var againButton = document.getElementById('again');
  var ready = false, started = false, ended = false;
  var audio = null, audioNode = null;
  var chosenArticle = null;
  var articleCheck = document.getElementById('article-check');
  var box = { width: frameWidth, height: frameHeight, multiple: 1 };

  // What the benchmark and the tests read.
  var stats = { ready: false, startMs: -1, firstFrameMs: -1, framesShown: 0, samplesSent: 0, samplesPlayed: 0,
                underruns: 0, audio: 'none', audioLatencyMs: -1 };
  window.zuvStats = stats;

  // The box: 4:3 as a VGA monitor showed mode 3's 720x400, or square
  // pixels; a whole multiple of the frame where the window (or the display,
  // in full screen) has room for one, else below 1x so that all 80 columns
  // fit the viewport's width.
  function layout() {
    var shownHeight = aspect.checked ? frameWidth * 3 / 4 : frameHeight;
    var room = document.fullscreenElement ? { width: window.innerWidth, height: window.innerHeight }
      : { width: document.documentElement.clientWidth - 16, height: window.innerHeight - 120 };
    var fit = Math.min(room.width / frameWidth, Math.max(room.height, 200) / shownHeight);
    var scale = fit >= 1 ? Math.floor(fit) : Math.max(fit, 0.1);
    if (room.width / frameWidth < scale) scale = room.width / frameWidth;
    box.width = Math.floor(frameWidth * scale);
    box.height = Math.floor(shownHeight * scale);
    box.multiple = Math.max(1, Math.floor(box.height / frameHeight));
    [glass, textLayer].forEach(function (element) {
      element.style.width = box.width + 'px';
      element.style.height = box.height + 'px';
    });
    canvas.style.width = (frameWidth * box.multiple) + 'px';
    canvas.style.height = (frameHeight * box.multiple) + 'px';
    canvas.style.transform = 'scale(' + (box.width / (frameWidth * box.multiple)) + ', ' + (box.height / (frameHeight * box.multiple)) + ')';
    layoutText();
  }

  // The text layer: one transparent line of text over each row of cells,
  // stretched to the row's 80 cells as pdf.js lays its text over a page, so
  // that a selection or the browser's find marks the characters shown.
  var textRows = [];
  for (var row = 0; row < kRows; row++) {
    var line = document.createElement('div');
    textLayer.appendChild(line);
    textRows.push(line);
  }
  var measure = document.createElement('canvas').getContext('2d');
  function layoutText() {
    var rowHeight = box.height / kRows;
    var font = rowHeight + 'px monospace';
    measure.font = font;
    var width = measure.measureText('M'.repeat(kColumns)).width || 1;
    textLayer.style.font = font;
    textLayer.style.lineHeight = rowHeight + 'px';
    textRows.forEach(function (element, index) {
      element.style.top = (index * rowHeight) + 'px';
      element.style.transform = 'scaleX(' + (box.width / width) + ')';
    });
  }

  window.addEventListener('resize', layout);
  aspect.addEventListener('change', layout);
  layout();

  // What a screen reader says: the screen's text once it has settled after
  // a change (a slide or a fade passes through many screens), compared with
  // the screen before. Lines that scrolled in are read; a new page within
  // the section (the picture above it unchanged) is read from its first
  // lines; otherwise a section was shown, and its name is read: the first
  // line of words below its header picture.
  var kSettleMs = 300;
  var settledRows = null, shownRows = null, settleTimer = 0;
  function plain(text) { return text.replace(/^[\u2191\u2193]/, ' ').replace(/\s+/g, ' ').trim(); }
  function hasWords(text) { return /[A-Za-z]{3,}/.test(text); }
  function sectionName(rows) {
    for (var i = 0; i < rows.length; i++) if (hasWords(rows[i])) return plain(rows[i]);
    return '';
  }
  function linesRead(rows) {
    var words = rows.map(plain).filter(function (text) { return text !== ''; });
    return words.length ? words.join(' ') : 'A blank line.';
  }
  // Rows `from` to `to` of `now` hold `before`'s rows moved by `shift`
  // (column 0 aside: it holds the scroll marks).
  function shifted(before, now, from, to, shift) {
    if (to <= from) return false;
    for (var i = from; i < to; i++) if (now[i].slice(1) !== before[i + shift].slice(1)) return false;
    return true;
  }
  function describeChange(before, now) {
    if (!before) return sectionName(now);
    var top = 0;
    while (top < kRows && before[top] === now[top]) top++;
    if (top === kRows) return '';
    if (top < 4) return sectionName(now);
    for (var shift = 1; shift < kRows - top; shift++) {
      var down = shifted(before, now, top, kRows - shift, shift);
      var up = !down && shifted(before, now, top + shift, kRows, -shift);
      if (!down && !up) continue;
      if (shift > 3) break;
      return linesRead(down ? now.slice(kRows - shift) : now.slice(top, top + shift));
    }
    var firstLines = now.slice(top).filter(hasWords).slice(0, 3);
    return linesRead(firstLines.length ? firstLines : now.slice(top, top + 1));
  }
  function say(text) {
    if (text) spoken.textContent = text;
  }
  function textSettled() {
    settleTimer = 0;
    if (ended) return;
    say(describeChange(settledRows, shownRows));
    settledRows = shownRows;
  }

  function showText(text) {
    var rows = text.split('\n').slice(0, kRows);
    rows.forEach(function (rowText, index) {
      if (textRows[index].textContent !== rowText) textRows[index].textContent = rowText;
    });
    shownRows = rows;
    if (settleTimer) clearTimeout(settleTimer);
    settleTimer = setTimeout(textSettled, kSettleMs);
  }

  // The music: the machine's samples go to an AudioWorklet through its port,
  // in blocks of 1,024 samples (a sound device's buffer, 23 ms), one message
  // each; samples made before the worklet has loaded wait for it. It starts
  // playing once about 46 ms are queued, and lets no more than 100 ms pile
  // up; running dry counts an underrun and waits to refill. Once a second it
  // reports what it played.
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

  var kBlockSamples = 1024;
  var block = new Float32Array(kBlockSamples), blockFill = 0;
  var waitingBlocks = [];
  function sendBlock(floats) {
    stats.samplesSent += floats.length;
    audioNode.port.postMessage(floats, [floats.buffer]);
  }
  function finishBlock() {
    if (blockFill === 0) return;
    var floats = blockFill === kBlockSamples ? block : block.slice(0, blockFill);
    if (audioNode) sendBlock(floats);
    else waitingBlocks.push(floats);
    block = new Float32Array(kBlockSamples);
    blockFill = 0;
  }
  function queueSamples(samples) {
    if (!audio) return;
    for (var i = 0; i < samples.length; i++) {
      block[blockFill++] = samples[i] / 32768;
      if (blockFill === kBlockSamples) finishBlock();
    }
  }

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
      waitingBlocks.forEach(sendBlock);
      waitingBlocks = [];
    }, function () { audio = null; waitingBlocks = []; });
  }

  // Each new address costs the browser's own process some 20 ms (its
  // session history, whatever the address's length): set on every key, 20
  // keys a second cost it some 40 % of a core. The address is set at most
  // once a second, always to the latest reading, so that it lags the reader
  // by no more than that.
  var kAddressEveryMs = 1000;
  var readingForAddress = null, addressTimer = 0, addressSetMs = -Infinity;
  function setAddress() {
    addressTimer = 0;
    addressSetMs = performance.now();
    var address = location.href.split('#')[0] + (readingForAddress ? '#reading=' + readingForAddress : '');
    try { history.replaceState(history.state, '', address); } catch (error) { /* an address the page may not set */ }
  }
  function keepReadingInAddress(reading) {
    readingForAddress = reading;
    if (addressTimer) return;
    var waitMs = addressSetMs + kAddressEveryMs - performance.now();
    if (waitMs <= 0) setAddress();
    else addressTimer = setTimeout(setAddress, waitMs);
  }

  Module.zuvPage = {
    // Lines of the frame (RGBA, all 400 lines in the program's memory):
    // only these are put on the canvas.
    showLines: function (rgba, firstLine, lineCount) {
      var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, frameWidth * frameHeight * 4);
      context.putImageData(new ImageData(pixels, frameWidth, frameHeight), 0, 0, 0, firstLine, frameWidth, lineCount);
      stats.framesShown++;
      if (stats.firstFrameMs < 0 && stats.startMs >= 0) stats.firstFrameMs = performance.now() - stats.startMs;
    },
    showText: showText,
    playAudio: queueSamples,
    programEnded: function (line) {
      finishBlock();
      if (audioNode) audioNode.port.postMessage('stop');
      showEnd(line);
    },
    // The page's address links to the place being read: the reading so far
    // in its fragment, kept as the reader reads, adding no history entry.
    place: function () {
      var found = /(?:^#|&)reading=([0-9a-z.~]*)/.exec(location.hash);
      return found ? found[1] : '';
    },
    readingChanged: keepReadingInAddress,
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
      ended = false;
      againButton.hidden = true;
      if (chosenArticle) {
        FS.writeFile('/zuv-05.txt', chosenArticle.bytes);
        statusLine.textContent = chosenArticle.again ? chosenArticle.name + ' has changed: read again at the same place.'
          : 'Reading ' + chosenArticle.name + ' as the issue.';
        chosenArticle = null;
      }
    },
  };

  // The end: the line says how the issue ended and the page offers to read
  // it again; from here on every key is the browser's.
  function showEnd(line) {
    ended = true;
    if (settleTimer) clearTimeout(settleTimer);
    settleTimer = 0;
    settledRows = null;
    statusLine.textContent = line;
    say(line + ' Read the issue again with the button below the screen.');
    againButton.hidden = false;
  }
  againButton.addEventListener('click', function () {
    againButton.hidden = true;
    Module.ccall('zuv_restart', null, [], []);
  });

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

  // The browser's own keys, whatever runs: zoom, reload, close and new tab
  // or window, the address bar, full screen, developer tools, and anything
  // with the system's Meta key.
  function isBrowserKey(event) {
    if (event.metaKey) return true;
    if (event.key === 'F5' || event.key === 'F11' || event.key === 'F12') return true;
    if (!event.ctrlKey || event.altKey) return false;
    if (event.shiftKey && /^Key[IJCTN]$/.test(event.code)) return true;
    return /^(Equal|Minus|Digit0|NumpadAdd|NumpadSubtract|Numpad0|KeyR|KeyW|KeyT|KeyN|KeyL|Tab|PageUp|PageDown)$/.test(event.code) ||
      event.key === '+' || event.key === '-' || event.key === '=' || event.key === '0';
  }
  // A control of the page (a button, the file chooser, the box) keeps the
  // keys that work it.
  function onControl(event) {
    var target = event.target;
    return target && target !== document.body && target !== stage && /^(BUTTON|INPUT|LABEL|SELECT)$/.test(target.tagName) &&
      target.id !== 'typing';
  }

  window.addEventListener('keydown', function (event) {
    if (isBrowserKey(event) || ended) return;
    if (!started) {
      // Tab and the controls' own keys reach the controls; modifiers alone
      // start nothing.
      if (!ready || event.key === 'Tab' || /^(Shift|Control|Alt|Meta|AltGraph|CapsLock)$/.test(event.key)) return;
      if (onControl(event) && (event.key === 'Enter' || event.key === ' ')) return;
      event.preventDefault();
      start();
      return;
    }
    // Ctrl+C copies the text the reader selected; without a selection it is
    // the PC's break key.
    if (event.ctrlKey && event.code === 'KeyC' && String(window.getSelection())) return;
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
  setUpTouch();
  setUpFullScreen();

  // Touch: a gesture on the screen stands for the keys the PC keyboard
  // would send, which reach the program one a frame (zuv_gesture_key).
  // Dragging up or down scrolls a line for each row's height the finger
  // moves (from 150 ms into the touch, so that a flick is not taken for
  // lines first); a quick flick up or down turns a page; a swipe left or
  // right changes section. The stage takes every touch (touch-action), so
  // the browser's back swipe, pull to refresh and pinch zoom stay off it.
  function setUpTouch() {
    var kLineDelayMs = 150, kFlickMs = 300, kFlickSpeed = 0.5, kSwipePx = 40;
    var touch = null;
    function send(key) {
      if (started && !ended) Module.ccall('zuv_gesture_key', null, ['string', 'string'], [key, key]);
    }
    function sendLines(touchNow) {
      var rowHeight = box.height / kRows;
      while (Math.abs(touchNow.y - touch.lineY) >= rowHeight) {
        var up = touchNow.y < touch.lineY;  // the finger moves up: the text follows it, the next line shows
        send(up ? 'ArrowDown' : 'ArrowUp');
        touch.lineY += up ? -rowHeight : rowHeight;
        touch.lines++;
      }
    }
    stage.addEventListener('pointerdown', function (event) {
      if (event.pointerType === 'mouse' || !started) return;
      touch = { id: event.pointerId, x: event.clientX, y: event.clientY, lineY: event.clientY, t: event.timeStamp,
                lines: 0, axis: null };
    });
    stage.addEventListener('pointermove', function (event) {
      if (!touch || event.pointerId !== touch.id) return;
      var dx = event.clientX - touch.x, dy = event.clientY - touch.y;
      if (!touch.axis && Math.max(Math.abs(dx), Math.abs(dy)) > 10) touch.axis = Math.abs(dx) > Math.abs(dy) ? 'x' : 'y';
      if (touch.axis === 'y' && event.timeStamp - touch.t >= kLineDelayMs) sendLines({ y: event.clientY });
    });
    function end(event) {
      if (!touch || event.pointerId !== touch.id) return;
      var dx = event.clientX - touch.x, dy = event.clientY - touch.y;
      var ms = Math.max(1, event.timeStamp - touch.t);
      if (touch.axis === 'x' && Math.abs(dx) >= kSwipePx) {
        send(dx < 0 ? 'ArrowRight' : 'ArrowLeft');
      } else if (touch.axis === 'y' && touch.lines === 0 && ms < kFlickMs && Math.abs(dy) / ms >= kFlickSpeed &&
                 Math.abs(dy) >= 3 * box.height / kRows) {
        send(dy < 0 ? 'PageDown' : 'PageUp');
      } else if (touch.axis === 'y' && event.type === 'pointerup') {
        sendLines({ y: event.clientY });
      }
      touch = null;
    }
    stage.addEventListener('pointerup', end);
    stage.addEventListener('pointercancel', end);
    // The on-screen keys: what a swipe cannot say. Pressing one keeps the
    // focus where it was (the device's keyboard stays up).
    document.querySelectorAll('#touch-keys button[data-key]').forEach(function (button) {
      button.addEventListener('pointerdown', function (event) { event.preventDefault(); });
      button.addEventListener('click', function () { send(button.dataset.key); });
    });
    // The device's keyboard types into a field that passes each character
    // on and keeps nothing.
    var typing = document.getElementById('typing');
    document.getElementById('keyboard').addEventListener('click', function () { typing.focus(); });
    typing.addEventListener('input', function () {
      Array.from(typing.value).forEach(function (c) {
        var code = /^[a-z]$/i.test(c) ? 'Key' + c.toUpperCase() : /^[0-9]$/.test(c) ? 'Digit' + c : c === ' ' ? 'Space' : '';
        if (started && !ended) Module.ccall('zuv_gesture_key', null, ['string', 'string'], [c, code]);
      });
      typing.value = '';
    });
  }

  // Full screen where the browser allows it: the stage alone, the box laid
  // out again for the display.
  function setUpFullScreen() {
    var button = document.getElementById('full-screen');
    if (!document.fullscreenEnabled || !stage.requestFullscreen) return;
    button.hidden = false;
    button.addEventListener('click', function () {
      stage.requestFullscreen().catch(function () {});
    });
    document.addEventListener('fullscreenchange', layout);
  }

  // The reader's own article: it replaces zuv-05.txt and the viewer starts
  // again on it. Files are read as they come; the last one handed over
  // wins, however long an earlier one takes to read.
  var articleTicket = 0;
  function useArticle(file) {
    if (!file) return;
    var ticket = ++articleTicket;
    file.arrayBuffer().then(function (bytes) {
      if (ticket !== articleTicket) return;
      chosenArticle = { name: file.name, bytes: new Uint8Array(bytes) };
      if (!started) {
        start();
      } else {
        Module.ccall('zuv_restart', null, [], []);
      }
    });
  }
  document.getElementById('choose').addEventListener('click', function () { articleInput.click(); });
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
