// The machine's sound for the speakers: a ring of 16-bit samples at the
// machine's rate (12175 per second), resampled to the page's rate. It counts
// the machine samples it has played and says so every few blocks: that count
// is the clock the machine is paced by and the picture is shown by.
'use strict';

const RING = 1 << 16;  // five seconds at the machine's rate
const REPORT_BLOCKS = 4;  // a report every 4 x 128 output samples

class QuillrowSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.ring = new Int16Array(RING);
    this.head = 0;
    this.size = 0;
    this.rate = 12175;
    this.frac = 0;
    this.played = 0;
    this.dropped = 0;
    this.underruns = 0;
    this.dry = false;
    this.blocks = 0;
    this.port.onmessage = (event) => this.take(event.data);
  }

  take(data) {
    if (data.rate) this.rate = data.rate;
    const samples = data.samples;
    if (!samples) return;
    if (this.dry && samples.length) {
      this.underruns++;
      this.dry = false;
    }
    for (let i = 0; i < samples.length; i++) {
      if (this.size === RING) {
        this.dropped += samples.length - i;
        break;
      }
      this.ring[(this.head + this.size) & (RING - 1)] = samples[i];
      this.size++;
    }
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const step = this.rate / sampleRate;
    for (let i = 0; i < out.length; i++) {
      if (this.size < 2) {
        // Ran dry: hold silence until more comes.
        out[i] = 0;
        if (this.size === 0 && this.played > 0) this.dry = true;
        continue;
      }
      const a = this.ring[this.head];
      const b = this.ring[(this.head + 1) & (RING - 1)];
      out[i] = (a + (b - a) * this.frac) / 32768;
      this.frac += step;
      while (this.frac >= 1 && this.size > 1) {
        this.frac -= 1;
        this.head = (this.head + 1) & (RING - 1);
        this.size--;
        this.played++;
      }
    }
    if (++this.blocks % REPORT_BLOCKS === 0)
      this.port.postMessage({played: this.played, underruns: this.underruns, dropped: this.dropped});
    return true;
  }
}

registerProcessor('quillrow-sound', QuillrowSound);
