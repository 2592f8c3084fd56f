// The page around the program: the canvas and the drive lamp, the sound's
// AudioWorklet, the key queue, the buttons and loading another pack. The
// program (quillrow.js) calls `Module.page`; the page never calls into the
// program, it leaves keys and requests in queues that the program's host
// drains at its next frame.
//
// Address options: ?keys=SCRIPT types a keys script as the native --keys
// does; ?speed=X holds the machine to the wall clock at X times real time;
// ?test=1 keeps what the page was handed (sound samples, the canvas at the
// frames listed in ?snap=N,N,...) for the browser test.
'use strict';

var Module = (function () {
  const params = new URLSearchParams(location.search);
  const args = ['--pack', '/pack'];
  if (params.has('keys')) args.push('--keys', params.get('keys'));
  if (params.has('speed')) args.push('--speed', params.get('speed'));
  const fastPace = Number(params.get('speed') || 0) > 0;
  const testing = params.has('test');
  const snapFrames = (params.get('snap') || '').split(',').filter(Boolean).map(Number)
                         .sort((a, b) => a - b);

  const canvas = document.getElementById('screen');
  const screen = canvas.getContext('2d', {alpha: false});
  const lamp = document.getElementById('lamp');
  const report = document.getElementById('report');
  const help = document.getElementById('help');
  const helpText = help.innerHTML;
  const screenText = document.getElementById('screen-text');

  // What the browser test reads; also a few figures for whoever looks.
  const quillrow = window.quillrow = {
    firstFrameMs: null,  // page load to the first frame on the canvas
    framesShown: 0,
    lastFrame: -1,
    handed: 0,           // machine samples handed to the sound
    played: 0,           // of which played (the worklet's count)
    underruns: 0,
    offsets: [],         // picture minus sound, ms, of frames shown with sound playing
    samples: testing ? [] : null,  // every sample the program sent for the speakers
    snaps: {},           // frame -> the canvas's ImageData, for ?snap frames
    audioState: () => (audio ? audio.state : 'none'),
    exitCode: null,
    runs: 0,             // runs of the program begun on this page
    downloads: [],       // [name, bytes] of the files the page handed out
  };

  // ---- Sound ---------------------------------------------------------------
  let audio = null, node = null, gain = null, soundReady = false;
  let rate = 12175, reportAt = 0, muted = false;
  const kMaxExtrapolationS = 0.05;
  try {
    // Made at load, suspended: a key (the answer to the sound question) is
    // the gesture that lets it start.
    audio = new AudioContext({latencyHint: 'interactive'});
    audio.audioWorklet.addModule('sound-worklet.js').then(() => {
      node = new AudioWorkletNode(audio, 'quillrow-sound',
                                  {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1]});
      gain = audio.createGain();
      node.connect(gain).connect(audio.destination);
      node.port.onmessage = (event) => {
        quillrow.played = event.data.played;
        quillrow.underruns = event.data.underruns;
        reportAt = performance.now();
      };
      soundReady = true;
    }, (e) => console.warn('quillrow: no sound (' + e + ')'));
  } catch (e) {
    console.warn('quillrow: no sound (' + e + ')');
  }
  function soundRunning() { return soundReady && audio.state === 'running'; }
  // Machine samples played by now, from the worklet's last count.
  function playedNow() {
    const elapsed = Math.min((performance.now() - reportAt) / 1000, kMaxExtrapolationS);
    return Math.min(quillrow.handed, quillrow.played + Math.max(0, elapsed) * rate);
  }
  // The time from the worklet to the speakers, in machine samples.
  function outputLatencySamples() {
    return ((audio.outputLatency || 0) + (audio.baseLatency || 0)) * rate;
  }

  // ---- Picture -------------------------------------------------------------
  // Frames wait here until their sound reaches the speakers; the lamp is the
  // beat made visible.
  const frames = [];
  const kMaxWaitMs = 250, kMaxQueued = 120;
  let drawScheduled = false;

  // The canvas as it stands at each listed frame; a frame that changed
  // nothing was never sent, and the canvas before the next one is its picture.
  function takeSnaps(before) {
    while (snapFrames.length && snapFrames[0] < before) {
      quillrow.snaps[snapFrames.shift()] = screen.getImageData(0, 0, canvas.width, canvas.height);
    }
  }

  function showFrame(f) {
    takeSnaps(f.frame);
    if (canvas.width !== f.width || canvas.height !== f.height) {
      canvas.width = f.width;
      canvas.height = f.height;
    }
    if (f.patch) screen.putImageData(new ImageData(new Uint8ClampedArray(f.patch.buffer), f.w, f.h), f.x, f.y);
    lamp.classList.toggle('on', !!f.lamp);
    quillrow.framesShown++;
    quillrow.lastFrame = f.frame;
    if (quillrow.firstFrameMs === null) quillrow.firstFrameMs = performance.now();
    takeSnaps(f.frame + 1);
  }

  function drawDue() {
    drawScheduled = false;
    const now = performance.now();
    const paced = soundRunning() && !fastPace;
    const atSpeakers = paced ? playedNow() - outputLatencySamples() : Infinity;
    while (frames.length) {
      const f = frames[0];
      const late = now - f.arrived > kMaxWaitMs || frames.length > kMaxQueued;
      if (f.position > atSpeakers && !late) break;
      frames.shift();
      if (paced && quillrow.handed > 0) {
        quillrow.offsets.push((atSpeakers - f.position) / rate * 1000);
        if (quillrow.offsets.length > 2000) quillrow.offsets.splice(0, 1000);
      }
      showFrame(f);
    }
    if (frames.length) scheduleDraw();
  }
  function scheduleDraw() {
    if (drawScheduled) return;
    drawScheduled = true;
    // A hidden page gets no animation frames; a timer keeps the lamp going.
    if (document.hidden) setTimeout(drawDue, 16); else requestAnimationFrame(drawDue);
  }

  // ---- Keys and requests ---------------------------------------------------
  const keys = [], actions = [];
  const kNamedKeys = new Set(['Enter', 'Escape', 'Backspace', 'Tab', 'ArrowUp', 'ArrowDown',
    'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete',
    'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10']);
  document.addEventListener('keydown', (e) => {
    if (e.target instanceof HTMLInputElement) return;
    if (audio && audio.state === 'suspended') audio.resume();
    const modifiers = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
                      (e.metaKey ? 8 : 0) | (e.getModifierState('AltGraph') ? 16 : 0);
    const chord = (modifiers & 14) && !(modifiers & 16);
    const forProgram = kNamedKeys.has(e.key) || (e.key.length === 1 && !chord);
    if (!forProgram) return;  // browser shortcuts stay the browser's
    e.preventDefault();
    keys.push({key: e.key, modifiers: modifiers});
  });

  function requestPack(dir) { actions.push({kind: 2, pack: dir}); }
  let packCount = 0;
  async function loadPack(files) {
    if (!files || !files.length) return;
    const dir = '/user-pack-' + (++packCount);
    Module.FS.mkdir(dir);
    for (const file of files) {
      const name = file.name.replace(/^.*[\\/]/, '');
      let bytes;
      try {
        bytes = new Uint8Array(await file.arrayBuffer());
      } catch (e) {
        continue;  // a dropped folder, or a file that went away: the program says what is missing
      }
      Module.FS.writeFile(dir + '/' + name, bytes);
    }
    requestPack(dir);
  }

  function download(blob, name) {
    quillrow.downloads.push([name, blob.size]);
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }

  const captureButton = document.getElementById('capture');
  const muteButton = document.getElementById('mute');
  document.getElementById('fullscreen').onclick = () => {
    const machine = document.getElementById('machine');
    if (document.fullscreenElement) document.exitFullscreen();
    else if (machine.requestFullscreen) machine.requestFullscreen();
  };
  document.getElementById('screenshot').onclick = () => {
    const frame = String(Math.max(0, quillrow.lastFrame)).padStart(6, '0');
    canvas.toBlob((blob) => download(blob, 'frame-' + frame + '.png'), 'image/png');
  };
  captureButton.onclick = () => {
    actions.push({kind: 1});
    const on = captureButton.getAttribute('aria-pressed') !== 'true';
    captureButton.setAttribute('aria-pressed', String(on));
    captureButton.textContent = on ? 'Stop recording' : 'Record sound';
  };
  muteButton.onclick = () => {
    muted = !muted;
    if (gain) gain.gain.value = muted ? 0 : 1;
    muteButton.setAttribute('aria-pressed', String(muted));
  };
  document.getElementById('pack-files').onchange = (e) => loadPack(e.target.files);
  document.getElementById('default-pack').onclick = () => requestPack('/pack');
  for (const button of document.querySelectorAll('button'))
    button.addEventListener('mouseup', () => canvas.focus());  // keys go on to the program
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    loadPack(e.dataTransfer.files);
  });

  // ---- The program's side --------------------------------------------------
  const page = {
    present(frame, position, width, height, x, y, w, h, patch, lampOn) {
      frames.push({frame, position, width, height, x, y, w, h, patch, lamp: lampOn,
                   arrived: performance.now()});
      if (!soundRunning() || fastPace) drawDue(); else scheduleDraw();
    },
    screenText(text) { screenText.textContent = text; },
    sound(samples, sampleRate) {
      if (quillrow.samples) quillrow.samples.push(samples.slice());
      if (!soundRunning()) return false;
      const message = {samples: samples};
      if (sampleRate !== rate) rate = message.rate = sampleRate;
      quillrow.handed += samples.length;
      node.port.postMessage(message, [samples.buffer]);
      return true;
    },
    played() { return soundRunning() && reportAt > 0 ? playedNow() : -1; },
    nextKey() { return keys.shift(); },
    nextAction() { return actions.shift(); },
    capturesDone() {
      let names = [];
      try { names = Module.FS.readdir('/captures'); } catch (e) { return; }
      for (const name of names) {
        if (!name.endsWith('.wav')) continue;
        const path = '/captures/' + name;
        download(new Blob([Module.FS.readFile(path)], {type: 'audio/wav'}), name);
        Module.FS.unlink(path);
      }
      captureButton.setAttribute('aria-pressed', 'false');
      captureButton.textContent = 'Record sound';
    },
    report(code, text, ended) {
      if (code >= 0) quillrow.exitCode = code;
      if (code === -2) quillrow.runs++;
      report.textContent = text.trim();
      help.innerHTML = ended ? 'The program has ended: press a key to run it again.' : helpText;
    },
  };

  return {
    arguments: args,
    page: page,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => { report.textContent = 'The program stopped: ' + what; },
  };
})();
