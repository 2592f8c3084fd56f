// The machine's sound for the speakers: a ring of 16-bit samples at the
// machine's rate (12175 per second), resampled to the output's rate. It counts
// the machine samples it has played and says so every few blocks: that count
// is the clock the machine is paced by and the picture is shown by.
//
// The same ring runs in an AudioWorklet where one can load, and as a classic
// script on the page (a ScriptProcessorNode) where none can.
'use strict';

var QuillrowSoundRing = class {
  constructor() {
    this.RING = 1 << 16;  // five seconds at the machine's rate
    this.ring = new Int16Array(this.RING);
    this.head = 0;
    this.size = 0;
    this.rate = 12175;
    this.frac = 0;
    this.played = 0;
    this.dropped = 0;
    // A spell of silence, from the first sample missing to the next one
    // arriving, while the machine's sound was playing.
    this.underruns = 0;
    this.dry = false;
  }

  take(data) {
    if (data.rate) this.rate = data.rate;
    const samples = data.samples;
    if (!samples) return;
    const mask = this.RING - 1;
    for (let i = 0; i < samples.length; i++) {
      if (this.size === this.RING) {
        this.dropped += samples.length - i;
        break;
      }
      this.ring[(this.head + this.size) & mask] = samples[i];
      this.size++;
    }
  }

  // Fills `out` at `outRate`; true when it ran dry within.
  render(out, outRate) {
    const ring = this.ring, mask = this.RING - 1, step = this.rate / outRate;
    let head = this.head, size = this.size, frac = this.frac, played = this.played;
    for (let i = 0; i < out.length; i++) {
      if (size < 2) {
        // The last sample is held back to interpolate towards the next:
        // with fewer than two the machine's sound has run out.
        out[i] = 0;
        if (played > 0 && !this.dry) {
          this.dry = true;
          this.underruns++;
        }
        continue;
      }
      this.dry = false;
      const a = ring[head];
      out[i] = (a + (ring[(head + 1) & mask] - a) * frac) * (1 / 32768);
      frac += step;
      while (frac >= 1 && size > 1) {
        frac -= 1;
        head = (head + 1) & mask;
        size--;
        played++;
      }
    }
    this.head = head;
    this.size = size;
    this.frac = frac;
    this.played = played;
  }

  report() { return {played: this.played, underruns: this.underruns, dropped: this.dropped}; }
};

if (typeof AudioWorkletProcessor !== 'undefined') {
  const REPORT_BLOCKS = 16;  // a report every 16 x 128 output samples (43 ms at 48 kHz)
  class QuillrowSound extends AudioWorkletProcessor {
    constructor() {
      super();
      this.sound = new QuillrowSoundRing();
      this.blocks = 0;
      this.port.onmessage = (event) => this.sound.take(event.data);
    }

    process(inputs, outputs) {
      this.sound.render(outputs[0][0], sampleRate);
      if (++this.blocks % REPORT_BLOCKS === 0) this.port.postMessage(this.sound.report());
      return true;
    }
  }
  registerProcessor('quillrow-sound', QuillrowSound);
}
