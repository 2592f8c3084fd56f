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
// The build joins quillrow-page.js (make_site.mjs) from the constants shared
// with the program (page-constants.js), the records' reader (pack-records.js),
// the offline copy's updates (site-update.js) and the parts in
// host/web/page/quillrow-page/, in the order of their numbers: this start,
// the sound, the picture, the reader's words, input, the buttons, the
// offline copy and the program's side. They are the chapters of one
// function and share its names.
//
// Address options: ?keys=SCRIPT types a keys script as the native --keys
// does; ?speed=X holds the machine to the wall clock at X times real time;
// ?embed=1 is the maker page's preview (make.html): the pack comes from the
// page around it; its ?fast=N runs the machine with no waits, picture or
// sound up to frame N. #review=N opens with review N on screen.
//
// No address makes the page keep what it was handed: a test harness that
// wants the sound samples, the keys typed and the canvas at some frames sets
// `window.quillrowTest = {samples: true, snaps: [N, ...]}` before the page
// runs; the maker's test sets it in the preview's frame the same way.
'use strict';

var Module = (function () {
  // What the program and the page agree on (page-constants.js, made from
  // host/page_constants.h).
  const K = window.QuillrowConstants;
  const params = new URLSearchParams(location.search);
  const args = ['--pack', '/pack'];
  if (params.has('keys')) args.push('--keys', params.get('keys'));
  if (params.has('speed')) args.push('--speed', params.get('speed'));
  if (params.has('fast')) args.push('--fast-until', params.get('fast'));  // the maker's preview
  const fastPace = Number(params.get('speed') || 0) > 0;
  const disk = window.quillrowDisk || null;
  // In the maker's preview the parent hands over the pack it has just built,
  // answering the 'ready' message; nothing is fetched, nothing kept offline.
  const embedded = !disk && params.has('embed') && window.parent !== window;
  const hooks = window.quillrowTest || null;
  const snapFrames = (hooks && hooks.snaps || []).filter((n) => n !== '').map(Number).sort((a, b) => a - b);
  let paused = false, resumeSound = false;  // a hidden tab's pause (followVisibility)
  const shownWaiters = [];  // the program, asleep while the page is paused
  // The page's remembered settings; a browser that keeps nothing keeps defaults.
  function setting(name, value) {
    try {
      if (value === undefined) return localStorage.getItem('quillrow-' + name);
      localStorage.setItem('quillrow-' + name, value);
    } catch (e) { /* storage refused: the setting lasts this visit */ }
    return null;
  }
  // A link to a review: the program goes there as a reader would.
  const reviewLink = /^#review=(10|[1-9])$/.exec(location.hash);
  if (reviewLink && !params.has('keys') && !embedded) {
    args.push('--keys', 'y @300 ' + 'down '.repeat(Number(reviewLink[1]) - 1) + 'enter');
  }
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
    samples: hooks && hooks.samples ? [] : null,  // every sample the program sent for the speakers
    snaps: {},           // frame -> the canvas's ImageData, for ?snap frames
    audioState: () => (audio ? audio.state : 'none'),
    exitCode: null,
    runs: 0,             // runs of the program begun on this page
    downloads: [],       // [name, bytes] of the files the page handed out
    keysTyped: [],       // with test hooks: each key the page queued for the program
    queued: () => frames.length,  // frames waiting for their sound
    paused: () => paused,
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
  // A disk opened from a file is that file already, and has no maker beside it.
  if (disk) for (const e of document.querySelectorAll('#one-file, .maker-link')) e.remove();
  if (program) {
    program.then((files) => disk.start(files.get('quillrow.wasm'), files.get('quillrow.js')))
        .catch((e) => { $('report').textContent = 'The disk cannot run: ' + e.message; });
  }

