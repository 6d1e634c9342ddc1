// The page's AudioWorklet (audio.js): the machine's samples, in the blocks
// the page sends through the port. It starts playing once 2,048 samples
// (about 46 ms) are queued and lets no more than 100 ms pile up; running
// dry counts an underrun and waits to refill; "stop" says no more are
// coming, so running dry then is no underrun. "pause" fades the queued
// sound out over 5 ms (read ahead, not taken: no click, and no lag a reader
// notices), then plays silence keeping what it holds; "go on" plays again
// from the sample where the fade began, faded in over as many. Once a
// second it reports what it played.
class ZuvAudio extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = []; this.offset = 0; this.queued = 0;
    this.playing = false; this.expecting = false; this.underruns = 0; this.played = 0;
    this.fade = Math.round(sampleRate / 200); this.paused = false; this.fadedOut = 0; this.fadedIn = this.fade;
    this.port.onmessage = (event) => {
      if (event.data === 'stop') { this.expecting = false; return; }
      if (event.data === 'pause') { this.paused = true; this.fadedOut = 0; return; }
      if (event.data === 'go on') { if (this.paused) this.fadedIn = 0; this.paused = false; return; }
      this.chunks.push(event.data); this.queued += event.data.length; this.expecting = true;
      while (this.queued > sampleRate / 10 && this.chunks.length > 1) {
        this.queued -= this.chunks[0].length - this.offset; this.chunks.shift(); this.offset = 0;
      }
    };
  }
  // The queued sample `ahead` samples on from the next to play (0 past the end).
  peek(ahead) {
    let at = this.offset + ahead;
    for (const chunk of this.chunks) {
      if (at < chunk.length) return chunk[at];
      at -= chunk.length;
    }
    return 0;
  }
  process(inputs, outputs) {
    const out = outputs[0][0];
    if (this.paused) {
      for (let i = 0; i < out.length; i++) {
        const at = this.fadedOut + i;
        out[i] = this.playing && at < this.fade ? this.peek(at) * (this.fade - at) / this.fade : 0;
      }
      this.fadedOut = Math.min(this.fadedOut + out.length, this.fade);
      return this.report(out);
    }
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
    for (let j = 0; j < i && this.fadedIn < this.fade; j++, this.fadedIn++) out[j] *= (this.fadedIn + 1) / this.fade;
    if (this.playing && i < out.length) {
      this.playing = false;
      if (this.expecting) this.underruns++;
    }
    return this.report(out);
  }
  report(out) {
    if (currentFrame % sampleRate < out.length) this.port.postMessage({ underruns: this.underruns, played: this.played });
    return true;
  }
}
registerProcessor('zuv-audio', ZuvAudio);
