// The music: the machine's samples go to the AudioWorklet (audio.worklet.js)
// through its port, in blocks of 1,024 samples (a sound device's buffer,
// 23 ms), one message each; samples made before the worklet has loaded wait
// for it. Sound starts with the issue (browsers start it only after a key
// or click), and the worklet is told when a run's samples stop.
var kBlockSamples = 1024;
var audio = null, audioNode = null;
var block = new Float32Array(kBlockSamples), blockFill = 0;
var waitingBlocks = [];

function sendBlock(floats) {
  page.stats.samplesSent += floats.length;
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
page.answers.playAudio = function (samples) {
  if (!audio) return;
  var gain = page.soundGain() / 32768;
  for (var i = 0; i < samples.length; i++) {
    block[blockFill++] = samples[i] * gain;
    if (blockFill === kBlockSamples) finishBlock();
  }
};

function startAudio() {
  var Context = window.AudioContext || window.webkitAudioContext;
  if (!Context || !window.AudioWorkletNode) return;
  try {
    audio = new Context({ sampleRate: page.sampleRate, latencyHint: 'interactive' });
  } catch (error) {
    return;
  }
  var stats = page.stats;
  stats.audio = audio.state;
  audio.onstatechange = function () { stats.audio = audio.state; };
  // A page opened from disk may not load a blob: module; a data: URL it may.
  var url = 'data:text/javascript;charset=utf-8,' + encodeURIComponent(page.worklets.audio);
  audio.audioWorklet.addModule(url).then(function () {
    audioNode = new AudioWorkletNode(audio, 'zuv-audio', { numberOfInputs: 0, outputChannelCount: [1] });
    audioNode.port.onmessage = function (event) {
      stats.underruns = event.data.underruns;
      stats.samplesPlayed = event.data.played;
    };
    audioNode.connect(audio.destination);
    stats.audioLatencyMs = 1000 * ((audio.baseLatency || 0) + (audio.outputLatency || 0)) + 2048 / page.sampleRate * 1000;
    waitingBlocks.forEach(sendBlock);
    waitingBlocks = [];
  }, function () { audio = null; waitingBlocks = []; });
}

page.on('start', startAudio);
// Paused, no samples come: the worklet fades out what it holds and keeps
// it, to go on from there.
page.on('paused', function (now) {
  finishBlock();
  if (audioNode) audioNode.port.postMessage(now ? 'pause' : 'go on');
});
page.on('ended', function () {
  finishBlock();
  if (audioNode) audioNode.port.postMessage('stop');
});
