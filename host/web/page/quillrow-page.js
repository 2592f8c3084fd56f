// The page around the program: the canvas and the drive lamp, the sound's
// AudioWorklet, the key queue and everything that types into it (keys,
// touch, the mouse wheel, a gamepad, the back button), the buttons, the
// reviews as text and loading another pack. The program (quillrow.js) calls
// `Module.page`; the page leaves keys and requests in queues that the
// program's host drains at its next frame, and between frames it reads the
// pack's reviews through the program's own decoder (qr_pack_reading).
//
// The same script runs the served site and the one-file disk: there
// `window.quillrowDisk` holds the program and the pack, unpacked in the page.
//
// Address options: ?keys=SCRIPT types a keys script as the native --keys
// does; ?speed=X holds the machine to the wall clock at X times real time;
// ?test=1 keeps what the page was handed (sound samples, the canvas at the
// frames listed in ?snap=N,N,...) for the browser test. ?embed=1 is the maker
// page's preview (make.html): the pack comes from the page around it; its
// ?fast=N runs the machine with no waits, picture or sound up to frame N.
'use strict';

var Module = (function () {
  const params = new URLSearchParams(location.search);
  const args = ['--pack', '/pack'];
  if (params.has('keys')) args.push('--keys', params.get('keys'));
  if (params.has('speed')) args.push('--speed', params.get('speed'));
  if (params.has('fast')) args.push('--fast-until', params.get('fast'));  // the maker's preview
  const fastPace = Number(params.get('speed') || 0) > 0;
  const testing = params.has('test');
  const snapFrames = (params.get('snap') || '').split(',').filter(Boolean).map(Number)
                         .sort((a, b) => a - b);
  const disk = window.quillrowDisk || null;
  // In the maker's preview the parent hands over the pack it has just built,
  // answering the 'ready' message; nothing is fetched, nothing kept offline.
  const embedded = !disk && params.has('embed') && window.parent !== window;
  if (embedded) document.documentElement.classList.add('embed');

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const screen = canvas.getContext('2d', {alpha: false});
  const lamp = $('lamp');
  const report = $('report');
  const help = $('help-line');
  const helpText = help.innerHTML;
  const screenText = $('screen-text');
  const question = $('question');
  const reader = $('reader');

  // What the browser test reads; also a few figures for whoever looks.
  const quillrow = window.quillrow = {
    firstFrameMs: null,  // page load to the first frame on the canvas
    framesShown: 0,
    lastFrame: -1,
    handed: 0,           // machine samples handed to the sound
    posts: 0,            // messages that carried them
    played: 0,           // of which played (the worklet's count)
    underruns: 0,
    offsets: [],         // ms from a frame's sound reaching the speakers to the frame shown
    samples: testing ? [] : null,  // every sample the program sent for the speakers
    snaps: {},           // frame -> the canvas's ImageData, for ?snap frames
    audioState: () => (audio ? audio.state : 'none'),
    exitCode: null,
    runs: 0,             // runs of the program begun on this page
    downloads: [],       // [name, bytes] of the files the page handed out
    keysTyped: [],       // in test runs: each key the page queued for the program
    pack: '/pack',       // the directory of the pack in use
    reviewsOpened: [],   // the heading of each review the viewer opened, in order
  };

  // ---- The pack and the program ------------------------------------------------
  // The program and the pack come as records (unpackRecords, pack-records.js).
  // The disk's program; the site's is beside the page.
  const program = disk ? unpackRecords(disk.bytes('disk-program')) : null;
  const packFiles = embedded ? packFromParent() : unpackRecords(disk ? disk.bytes('disk-pack') :
    fetch('pack.bin').then((r) => {
      if (!r.ok) throw new Error('pack.bin: ' + r.status);
      return r.arrayBuffer();
    }));
  // Only the maker of this site is heard: a page of another origin that
  // frames this one cannot hand it a pack.
  function packFromParent() {
    const origin = location.origin === 'null' ? '*' : location.origin;
    return new Promise((resolve) => {
      window.addEventListener('message', (e) => {
        if (e.source !== window.parent || (origin !== '*' && e.origin !== origin)) return;
        if (e.data && e.data.quillrow === 'pack') resolve(e.data.files);
      });
      window.parent.postMessage({quillrow: 'ready'}, origin);
    });
  }
  const scriptUrl = (bytes) => URL.createObjectURL(new Blob([bytes], {type: 'text/javascript'}));
  if (disk) $('one-file').remove();  // it is that file already
  if (program) {
    program.then((files) => disk.start(files.get('quillrow.wasm'), files.get('quillrow.js')))
        .catch((e) => { $('report').textContent = 'The disk cannot run: ' + e.message; });
  }

  // ---- Sound ---------------------------------------------------------------
  let audio = null, node = null, gain = null, soundReady = false;
  let rate = 12175, reportAt = 0, muted = false;
  const kMaxExtrapolationS = 0.1;
  try {
    // Made at load, suspended: the answer to the sound question (a key or a
    // tap) is the gesture that lets it start. Larger device buffers cost the
    // page less; the picture waits for its sound whatever the latency.
    audio = new AudioContext({latencyHint: 'playback'});
    Promise.resolve(program ? program.then((files) => scriptUrl(files.get('sound-worklet.js')))
                            : 'sound-worklet.js')
        .then((url) => audio.audioWorklet.addModule(url)).then(() => {
          node = new AudioWorkletNode(audio, 'quillrow-sound',
                                      {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1]});
          gain = audio.createGain();
          gain.gain.value = muted ? 0 : 1;
          node.connect(gain).connect(audio.destination);
          node.port.onmessage = (event) => {
            quillrow.played = event.data.played;
            quillrow.underruns = event.data.underruns;
            reportAt = performance.now();
          };
          soundReady = true;
        }).catch((e) => console.warn('quillrow: no sound (' + e + ')'));
  } catch (e) {
    console.warn('quillrow: no sound (' + e + ')');
  }
  function soundRunning() { return soundReady && audio.state === 'running'; }
  // A user's gesture: the moment a browser lets the sound start.
  function gesture() { if (audio && audio.state === 'suspended') audio.resume(); }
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
  let drawScheduled = false, textMode = true;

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
    followScreen(f.width !== 640);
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

  // ---- What a screen reader hears -------------------------------------------
  // The text screens (the question, the goodbye box) as they stand; in the
  // graphics mode the menu, and the name of each review as it opens.
  const kRatingNames = ['Graphics', 'Sound', 'Playability', 'Design', 'Overall'];
  // The "txt" the viewer writes as a review opens tells which one; null until
  // a run's first look, which only notes what is there already.
  let lastOpenedCheck = 0, lastOpened = null, runtimeReady = false;
  function followScreen(graphics) {
    if (graphics && textMode) {
      screenText.textContent = 'The menu of ten reviews: Up and Down choose, Enter opens one, ' +
                               'Esc leaves. "Read as text" shows them all as text.';
      showQuestion(false);
    }
    textMode = !graphics;
    const now = performance.now();
    if (!graphics || now - lastOpenedCheck < 250 || !runtimeReady) return;
    lastOpenedCheck = now;
    const answer = askProgram('qr_opened_review', quillrow.pack);
    const first = lastOpened === null;
    if (answer === lastOpened) return;
    lastOpened = answer;
    const review = parseReading(answer)[0];
    if (first || !review || !review.header.length) return;
    quillrow.reviewsOpened.push(review.header[0]);
    screenText.textContent = 'Review: ' + review.header.join('. ') + '. ' +
        kRatingNames.map((name, k) => name + ' ' + review.ratings[k] + '%').join(', ') +
        '. Up and Down page through it, Esc goes back to the menu.';
  }

  // ---- The reviews as text ---------------------------------------------------
  // The program's answer, a line an item (see host/web/page_text.cpp), as
  // one record a review.
  // The program's answer about the pack in `dir`: the exports are called
  // directly, since the runtime's ccall would wait for the sleeping program.
  function askProgram(name, dir) {
    const argument = Module._qr_page_argument();
    Module.stringToUTF8(dir, argument, 1024);
    return Module.UTF8ToString(Module['_' + name](argument));
  }
  function parseReading(text) {
    const reviews = [];
    let current = null;
    for (const line of text.split('\n')) {
      const kind = line[0], rest = line.slice(2);
      if (kind === 'T') {
        continue;
      } else if (kind === 'R' || kind === 'E') {
        const words = rest.split(' ');
        current = {entry: Number(words[0]), header: [], paragraphs: [], ratings: [], error: ''};
        if (kind === 'R') current.ratings = words.slice(1, 6).map(Number);
        else current.error = words.slice(1).join(' ');
        reviews.push(current);
      } else if (kind === 'H' && current) {
        current.header.push(rest);
      } else if (kind === 'P' && current) {
        current.paragraphs.push(rest);
      }
    }
    return reviews;
  }
  function element(tag, text, className) {
    const e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    if (className) e.className = className;
    return e;
  }
  function fillReader() {
    const out = $('reader-text');
    out.replaceChildren();
    if (!runtimeReady) {
      out.append(element('p', 'The disk is still loading.'));
      return;
    }
    const reviews = parseReading(askProgram('qr_pack_reading', quillrow.pack));
    for (const r of reviews) {
      const article = element('article');
      article.append(element('h2', r.header[0] || 'Review ' + r.entry));
      if (r.error) {
        article.append(element('p', 'This review cannot be shown: ' + r.error));
      } else {
        for (const line of r.header.slice(1)) article.append(element('p', line, 'header'));
        const table = element('table');
        table.append(element('caption', 'Ratings', 'offscreen'));
        kRatingNames.forEach((name, k) => {
          const row = element('tr');
          row.append(element('th', name), element('td', r.ratings[k] + '%'));
          row.firstChild.scope = 'row';
          table.append(row);
        });
        article.append(table);
        for (const p of r.paragraphs) article.append(element('p', p));
      }
      out.append(article);
    }
  }
  function openReader(open) {
    reader.hidden = !open;
    $('read').setAttribute('aria-expanded', String(open));
    if (open) {
      fillReader();
      reader.scrollTop = 0;
      reader.focus();
    } else {
      canvas.focus({preventScroll: true});
    }
  }

  // ---- Keys and requests ---------------------------------------------------
  const keys = [], actions = [];
  // Tab is the page's own: it moves between the buttons.
  const kNamedKeys = new Set(['Enter', 'Escape', 'Backspace', 'ArrowUp', 'ArrowDown',
    'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete',
    'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10']);
  // A key for the program, however it was made.
  function typeKey(key, modifiers = 0) {
    keys.push({key: key, modifiers: modifiers});
    if (quillrow.samples) quillrow.keysTyped.push(key);
    if (questionShown && ['y', 'Y', 'n', 'N', 'Enter', 'Escape'].includes(key)) showQuestion(false);
  }
  document.addEventListener('keydown', (e) => {
    gesture();
    if (!reader.hidden) {
      if (e.key === 'Escape') openReader(false);
      return;  // the text scrolls with the keys
    }
    const control = e.target.closest && e.target.closest('button, label, input');
    if (control) {
      // A control takes Enter and Space; Esc hands the keys back to the program.
      if (e.key === 'Enter' || e.key === ' ' || e.key === 'Tab') return;
      if (e.key === 'Escape') {
        e.preventDefault();
        canvas.focus();
        return;
      }
    }
    const modifiers = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
                      (e.metaKey ? 8 : 0) | (e.getModifierState('AltGraph') ? 16 : 0);
    const chord = (modifiers & 14) && !(modifiers & 16);
    const forProgram = kNamedKeys.has(e.key) || (e.key.length === 1 && !chord);
    if (!forProgram) return;  // browser shortcuts stay the browser's
    e.preventDefault();
    if (control) canvas.focus();
    typeKey(e.key, modifiers);
  });

  // The sound question's answers, on the page while it waits.
  let questionShown = false;
  function showQuestion(show) {
    questionShown = show;
    question.hidden = !show;
  }
  $('sound-on').onclick = () => { gesture(); typeKey('y'); };
  $('silent').onclick = () => { gesture(); typeKey('n'); };

  // ---- Touch, mouse and gamepad ----------------------------------------------
  // A vertical swipe on the picture types Up or Down, one a step of travel,
  // as a page scrolls: the finger going up goes down the list. A tap types
  // Enter. Nothing of a gesture reaches the page (no scroll, zoom or swipe
  // back).
  const view = $('view');
  let swipe = null;
  function markTouch() { document.body.classList.add('touch'); }
  view.addEventListener('pointerdown', (e) => {
    gesture();
    if (e.pointerType === 'mouse' || e.target.closest('button')) return;
    markTouch();
    const step = Math.max(24, canvas.getBoundingClientRect().height / 10);
    swipe = {id: e.pointerId, x: e.clientX, y: e.clientY, done: 0, moved: 0, step: step,
             t: performance.now()};
    view.setPointerCapture(e.pointerId);
    e.preventDefault();
  });
  view.addEventListener('pointermove', (e) => {
    if (!swipe || e.pointerId !== swipe.id) return;
    const up = swipe.y - e.clientY;
    swipe.moved = Math.max(swipe.moved, Math.abs(up), Math.abs(e.clientX - swipe.x));
    const steps = Math.trunc(up / swipe.step);
    for (; swipe.done < steps; swipe.done++) typeKey('ArrowDown');
    for (; swipe.done > steps; swipe.done--) typeKey('ArrowUp');
  });
  const endSwipe = (e) => {
    if (!swipe || e.pointerId !== swipe.id) return;
    const tap = e.type === 'pointerup' && swipe.moved < 12 && swipe.done === 0 &&
                performance.now() - swipe.t < 600;
    swipe = null;
    if (tap) typeKey('Enter');
  };
  view.addEventListener('pointerup', endSwipe);
  view.addEventListener('pointercancel', endSwipe);
  view.addEventListener('contextmenu', (e) => { if (document.body.classList.contains('touch')) e.preventDefault(); });
  // The wheel: one key a notch; a touchpad's fine scrolling one key a 100 px.
  let wheelTravel = 0;
  view.addEventListener('wheel', (e) => {
    e.preventDefault();
    const notch = e.deltaMode !== 0 || Math.abs(e.deltaY) >= 50;
    wheelTravel = notch ? Math.sign(e.deltaY) * 100 : wheelTravel + e.deltaY;
    while (wheelTravel >= 100) { typeKey('ArrowDown'); wheelTravel -= 100; }
    while (wheelTravel <= -100) { typeKey('ArrowUp'); wheelTravel += 100; }
    if (notch) wheelTravel = 0;
  }, {passive: false});
  canvas.addEventListener('dblclick', () => typeKey('Enter'));
  for (const button of document.querySelectorAll('#pad button')) {
    button.addEventListener('click', () => { gesture(); typeKey(button.dataset.key); });
  }

  // Gamepads: the d-pad or the left stick Up and Down (repeating while held,
  // as a key does), A Enter, B Esc, Start the answer "Sound on". Polled only
  // while one is connected.
  const kRepeatFirstMs = 400, kRepeatMs = 100;
  let padTimer = 0;
  const padState = new Map();
  function pollPads() {
    const now = performance.now();
    let any = false;
    for (const pad of navigator.getGamepads ? navigator.getGamepads() : []) {
      if (!pad) continue;
      any = true;
      const was = padState.get(pad.index) || {buttons: [], dir: 0, next: 0};
      const pressed = (i) => !!(pad.buttons[i] && pad.buttons[i].pressed);
      const edge = (i) => pressed(i) && !was.buttons[i];
      if (edge(0)) typeKey('Enter');
      if (edge(1)) typeKey('Escape');
      if (edge(9)) { gesture(); typeKey('y'); }
      const axis = pad.axes[1] || 0;
      // Past half way the stick counts; it lets go under a third.
      let stick = was.dir !== 0 && Math.sign(axis) === was.dir && Math.abs(axis) > 0.33 ? was.dir : 0;
      if (Math.abs(axis) > 0.5) stick = Math.sign(axis);
      const dir = pressed(12) ? -1 : pressed(13) ? 1 : stick;
      if (dir !== 0 && (dir !== was.dir || now >= was.next)) {
        typeKey(dir < 0 ? 'ArrowUp' : 'ArrowDown');
        was.next = now + (dir !== was.dir ? kRepeatFirstMs : kRepeatMs);
      }
      was.dir = dir;
      was.buttons = pad.buttons.map((b) => b.pressed);
      padState.set(pad.index, was);
    }
    if (!any) {
      clearInterval(padTimer);
      padTimer = 0;
    }
  }
  window.addEventListener('gamepadconnected', () => {
    if (!padTimer) padTimer = setInterval(pollPads, 16);
  });

  // The phone's back button (or gesture) types Esc while the program runs:
  // the page keeps an entry of its own in the history and renews it after
  // each use. After the goodbye box it leaves.
  let ended = false;
  if (!embedded && !(history.state && history.state.quillrow)) history.pushState({quillrow: true}, '');
  window.addEventListener('popstate', () => {
    if (embedded) return;  // the maker's history is the maker's
    if (ended) {
      history.back();
      return;
    }
    if (!reader.hidden) openReader(false);  // back from the text to the program
    else typeKey('Escape');
    history.pushState({quillrow: true}, '');
  });

  // ---- Buttons -----------------------------------------------------------------
  function requestPack(dir) {
    actions.push({kind: 2, pack: dir});
    quillrow.pack = dir;
  }
  let packCount = 0;
  async function loadPack(files) {
    canvas.focus();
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

  const machine = $('machine');
  const coarse = matchMedia('(pointer: coarse)');
  async function toggleFullscreen() {
    if (document.fullscreenElement) return document.exitFullscreen();
    if (!machine.requestFullscreen) return;
    await machine.requestFullscreen({navigationUI: 'hide'});
    // Esc then reaches the program; holding it leaves fullscreen.
    if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(['Escape']).catch(() => {});
    if ((coarse.matches || document.body.classList.contains('touch')) && screen.orientation &&
        screen.orientation.lock) {
      screen.orientation.lock('landscape').catch(() => {});
    }
  }
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock) {
      navigator.keyboard.unlock();
    }
  });

  const captureButton = $('capture');
  const muteButton = $('mute');
  $('fullscreen').onclick = toggleFullscreen;
  $('read').onclick = () => openReader(reader.hidden);
  $('reader-close').onclick = () => openReader(false);
  $('screenshot').onclick = () => {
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
  const packInput = $('pack-files');
  packInput.onchange = (e) => loadPack(e.target.files).finally(() => { packInput.value = ''; });
  // A cancelled chooser hands the keys back too.
  packInput.addEventListener('cancel', () => canvas.focus());
  $('default-pack').onclick = () => requestPack('/pack');
  // After a button the keys go on to the program; the reader keeps them.
  for (const button of document.querySelectorAll('#controls button, #pad button, #question button')) {
    if (button.id !== 'read') button.addEventListener('click', () => canvas.focus({preventScroll: true}));
  }
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    if (!embedded) document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    if (!embedded) loadPack(e.dataTransfer.files);  // the maker's preview runs the maker's pack
  });

  // Offline after one visit, and installable: the served site only.
  if (!disk && !embedded && 'serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
    navigator.serviceWorker.register('sw.js').catch((e) => console.warn('quillrow: offline copy: ' + e));
  }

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
      quillrow.posts++;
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
    report(code, text, holding) {
      if (code >= 0) quillrow.exitCode = code;
      if (code === -2) {
        quillrow.runs++;
        textMode = true;
        lastOpened = null;
        showQuestion(true);
        if (!reader.hidden) fillReader();  // the text follows the pack in use
      }
      ended = holding;
      if (holding) showQuestion(false);
      report.textContent = text.trim();
      help.innerHTML = holding ? 'The program has ended: press a key or tap the picture to run it again.'
                               : helpText;
    },
  };

  return {
    arguments: args,
    page: page,
    preRun: [() => {
      Module.addRunDependency('pack');
      packFiles.then((files) => {
        Module.FS.mkdir('/pack');
        for (const [name, bytes] of files) Module.FS.writeFile('/pack/' + name, bytes);
      }).catch((e) => { report.textContent = 'The pack could not be read: ' + e; })
          .finally(() => Module.removeRunDependency('pack'));
    }],
    onRuntimeInitialized: () => { runtimeReady = true; },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => { report.textContent = 'The program stopped: ' + what; },
  };
})();
