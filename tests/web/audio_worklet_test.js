// The page's AudioWorklet (src/frontends/web/page/audio.worklet.js) under
// node: a pause fades the sound out over 5 ms from the next sample, plays
// silence and takes nothing it holds; going on plays from that sample,
// faded in over as many; unpaused, every sample is played as it came.
// usage: node audio_worklet_test.js AUDIO_WORKLET_JS
'use strict';
const fs = require('fs');
const vm = require('vm');
const { checks } = require('./page_fixture');

const { check, finish } = checks();
const source = fs.readFileSync(process.argv[2], 'utf8');
const kRate = 48000, kFade = 240, kQuantum = 128;

// A fresh worklet, the port's messages sent to it by `send`, a render
// quantum taken by `take` (its samples, as numbers).
function worklet() {
  const context = { sampleRate: kRate, currentFrame: 1, made: null };
  context.AudioWorkletProcessor = class { constructor() { this.port = { postMessage() {} }; } };
  context.registerProcessor = (name, kind) => { context.made = kind; };
  vm.createContext(context);
  vm.runInContext(source, context);
  const node = new context.made();
  return {
    send: (data) => node.port.onmessage({ data }),
    take: () => {
      const out = new Float32Array(kQuantum);
      node.process([], [[out]]);
      return Array.from(out);
    },
  };
}
// The samples 1, 2, 3, ... as the page sends them, in blocks of 1,024.
function feed(node, count) {
  for (let first = 1; first <= count; first += 1024) {
    node.send(Float32Array.from({ length: 1024 }, (_, i) => (first + i) / 65536));
  }
}
const near = (a, b) => Math.abs(a - b) < 1e-6;

{
  const node = worklet();
  feed(node, 4096);
  const heard = [...node.take(), ...node.take()];
  check(heard.every((s, i) => near(s, (i + 1) / 65536)), 'unpaused, every sample plays as it came');

  node.send('pause');
  const faded = [...node.take(), ...node.take(), ...node.take()];
  const next = 2 * kQuantum + 1;  // the first sample not yet played
  check(faded.slice(0, kFade).every((s, i) => near(s, (next + i) / 65536 * (kFade - i) / kFade)),
        'the pause fades the next samples out over 5 ms');
  check(faded.slice(kFade).every((s) => s === 0), 'then silence');
  check([...node.take(), ...node.take()].every((s) => s === 0), 'and silence for as long as it lasts');

  node.send('go on');
  const resumed = [...node.take(), ...node.take()];
  check(resumed.slice(0, kFade).every((s, i) => near(s, (next + i) / 65536 * (i + 1) / kFade)),
        'going on plays from the sample where the fade began, faded in');
  check(resumed.slice(kFade).every((s, i) => near(s, (next + kFade + i) / 65536)), 'then every sample as it came');
  node.send('go on');
  check(node.take().every((s, i) => near(s, (next + 2 * kQuantum + i) / 65536)), 'going on unpaused changes nothing');
}
{
  const node = worklet();
  node.send('pause');
  feed(node, 4096);
  check(node.take().every((s) => s === 0), 'paused before any sound, nothing plays');
}
finish();
