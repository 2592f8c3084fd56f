// The machine's sound for the speakers: a ring of 16-bit samples at the
// machine's rate (12175 per second), resampled to the page's rate. It counts
// the machine samples it has played and says so every few blocks: that count
// is the clock the machine is paced by and the picture is shown by.
'use strict';

const RING = 1 << 16;  // five seconds at the machine's rate
const REPORT_BLOCKS = 16;  // a report every 16 x 128 output samples (43 ms at 48 kHz)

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
    const ring = this.ring, step = this.rate / sampleRate;
    let head = this.head, size = this.size, frac = this.frac, played = this.played;
    for (let i = 0; i < out.length; i++) {
      if (size < 2) {
        // Ran dry: hold silence until more comes.
        out[i] = 0;
        if (size === 0 && played > 0) this.dry = true;
        continue;
      }
      const a = ring[head];
      out[i] = (a + (ring[(head + 1) & (RING - 1)] - a) * frac) * (1 / 32768);
      frac += step;
      while (frac >= 1 && size > 1) {
        frac -= 1;
        head = (head + 1) & (RING - 1);
        size--;
        played++;
      }
    }
    this.head = head;
    this.size = size;
    this.frac = frac;
    this.played = played;
    if (++this.blocks % REPORT_BLOCKS === 0)
      this.port.postMessage({played: played, underruns: this.underruns, dropped: this.dropped});
    return true;
  }
}

registerProcessor('quillrow-sound', QuillrowSound);
