// The page's door, which every room of its script is handed as `page`: the
// life cycle as one table, the hooks on its events, the answers to the
// program's calls (page_library.js), the text grid's size and what the
// benchmark and the tests read.
//
// The life cycle: the stage the page is in, and the stage each event moves
// it to ("." leaves it where it is, and the event's hooks are not called).
//
//   stage \ event  ready    start    runStarted  ended   restart  readAgain     back
//   loading        waiting  .        .           .       .        .             .
//   waiting        .        running  .           .       .        .             .
//   running        .        .        running     ended   asked    askedAtPlace  askedBack
//   ended          .        .        .           .       asked    askedAtPlace  askedBack
//   asked          .        .        running     .       asked    askedAtPlace  .
//   askedAtPlace   .        .        running     .       asked    askedAtPlace  .
//   askedBack      .        .        running     .       asked    askedAtPlace  .
//
// ready: the module is loaded (the frame's and the grid's sizes known);
// start: the reader's first key or click, or a first article handed over;
// runStarted: the program begins a run (the first, or one asked for);
// ended: the run ended by itself, its end screen shown; restart: a new
// article, or "Read the issue again"; readAgain: the watched article
// changed, to be read again at the same place; back: the reader's "Back",
// the reading run again without its last key (taken once the run asked for
// has begun, so that each Back walks one key further back). In the asked
// stages the program is asked to close its run (or, ended, to begin one)
// and the next run starts over, at the place the reader had reached, or
// just before its last key.
var kLifeCycle = {
  loading: { ready: 'waiting' },
  waiting: { start: 'running' },
  running: { runStarted: 'running', ended: 'ended', restart: 'asked', readAgain: 'askedAtPlace', back: 'askedBack' },
  ended: { restart: 'asked', readAgain: 'askedAtPlace', back: 'askedBack' },
  asked: { runStarted: 'running', restart: 'asked', readAgain: 'askedAtPlace' },
  askedAtPlace: { runStarted: 'running', restart: 'asked', readAgain: 'askedAtPlace' },
  askedBack: { runStarted: 'running', restart: 'asked', readAgain: 'askedAtPlace' },
};
var kLifeCycleEvents = ['ready', 'start', 'runStarted', 'ended', 'restart', 'readAgain', 'back'];
// What an event does to the program, once the rooms' hooks have run (the
// sound is made ready before the first samples); the program starts in a
// task of its own, so that the browser's work for the start key (an audio
// context is some 60 ms in headless Chromium) and the program's start are
// not one long task. The program asks for the rest itself: whether a run is
// asked for (runAsked), at each frame and while its end screen stays.
var kProgramSide = {
  start: function () { setTimeout(function () { callMain([]); }, 0); },
};

var page = {
  stage: 'loading',
  // The screen's text grid, the frame's size and the sample rate: the
  // module's, given on `ready`.
  columns: 0, rows: 0, frameWidth: 0, frameHeight: 0, sampleRate: 0,
  stats: { ready: false, startMs: -1, firstFrameMs: -1, framesShown: 0, samplesSent: 0, samplesPlayed: 0,
           underruns: 0, audio: 'none', audioLatencyMs: -1 },
  // AudioWorklet modules' sources (*.worklet.js), by name.
  worklets: {},
  // What the program calls (page_library.js), each answered by one room.
  answers: {},
  hooks: {},

  // `fn(detail, from)` runs on each `event` the page takes: a life-cycle
  // event once the table has moved the stage on (from `from`), any other
  // (a room's own, such as `laidOut` or `sectionShown`) whenever it is fired.
  on: function (event, fn) {
    (page.hooks[event] = page.hooks[event] || []).push(fn);
  },
  fire: function (event, detail) {
    var from = page.stage;
    if (kLifeCycleEvents.indexOf(event) >= 0) {
      var to = kLifeCycle[from][event];
      if (!to) return false;
      page.stage = to;
    }
    (page.hooks[event] || []).forEach(function (fn) { fn(detail, from); });
    if (kProgramSide[event]) kProgramSide[event]();
    return true;
  },
  // The program's run takes the reader's keys and gestures.
  running: function () { return page.stage === 'running'; },
  // The first key or click has started the issue.
  started: function () { return page.stage !== 'loading' && page.stage !== 'waiting'; },
  // The run the page asks the program for: 0 none, 1 from the start, 2 at
  // the place the reader had reached, 3 before the reading's last key.
  runAsked: function () { return { asked: 1, askedAtPlace: 2, askedBack: 3 }[page.stage] || 0; },
  call: function (name, returns, types, args) { return Module.ccall(name, returns, types, args); },
  // A key's names into the program's buffer, then a call of numbers only:
  // nothing stays on its stack while it sleeps.
  keyCall: function (name, returns, key, code, numbers) {
    stringToUTF8(key, page.keyNames, page.keyNameBytes);
    stringToUTF8(code, page.keyNames + page.keyNameBytes, page.keyNameBytes);
    return Module.ccall(name, returns, numbers.map(function () { return 'number'; }), numbers);
  },
  roomsJoined: function () { page.fire('joined'); },
};
window.zuvStats = page.stats;
Module.zuvPage = page.answers;
page.answers.runAsked = page.runAsked;

Module.onRuntimeInitialized = function () {
  page.frameWidth = page.call('zuv_frame_width', 'number', [], []);
  page.frameHeight = page.call('zuv_frame_height', 'number', [], []);
  page.sampleRate = page.call('zuv_sample_rate', 'number', [], []);
  page.columns = page.call('zuv_text_columns', 'number', [], []);
  page.rows = page.call('zuv_text_rows', 'number', [], []);
  page.keyNames = page.call('zuv_key_names', 'number', [], []);
  page.keyNameBytes = page.call('zuv_key_name_bytes', 'number', [], []);
  page.fire('ready');
  page.stats.ready = true;
};
page.answers.prepareRun = function () { page.fire('runStarted'); };
page.answers.programEnded = function (line) { page.fire('ended', line); };
