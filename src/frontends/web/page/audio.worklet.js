// The page's AudioWorklet (audio.js): the machine's samples, in the blocks
// the page sends through the port. It starts playing once 2,048 samples
// (about 46 ms) are queued and lets no more than 100 ms pile up; running
// dry counts an underrun and waits to refill; "stop" says no more are
// coming, so running dry then is no underrun. Once a second it reports what
// it played.
class ZuvAudio extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = []; this.offset = 0; this.queued = 0;
    this.playing = false; this.expecting = false; this.underruns = 0; this.played = 0;
    this.port.onmessage = (event) => {
      if (event.data === 'stop') { this.expecting = false; return; }
      this.chunks.push(event.data); this.queued += event.data.length; this.expecting = true;
      while (this.queued > sampleRate / 10 && this.chunks.length > 1) {
        this.queued -= this.chunks[0].length - this.offset; this.chunks.shift(); this.offset = 0;
      }
    };
  }
  process(inputs, outputs) {
    const out = outputs[0][0];
    if (!this.playing && this.queued >= 2048) this.playing = true;
    let i = 0;
    while (this.playing && i < out.length && this.chunks.length) {
      const chunk = this.chunks[0];
      const n = Math.min(out.length - i, chunk.length - this.offset);
      out.set(chunk.subarray(this.offset, this.offset + n), i);
      i += n; this.offset += n; this.queued -= n; this.played += n;
      if (this.offset === chunk.length) { this.chunks.shift(); this.offset = 0; }
    }
    out.fill(0, i);
    if (this.playing && i < out.length) {
      this.playing = false;
      if (this.expecting) this.underruns++;
    }
    if (currentFrame % sampleRate < out.length) this.port.postMessage({ underruns: this.underruns, played: this.played });
    return true;
  }
}
registerProcessor('zuv-audio', ZuvAudio);
