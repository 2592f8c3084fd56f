  // (quillrow-page.js, part 6 of 8: the buttons, the settings and a hidden tab.)
  // ---- Buttons -----------------------------------------------------------------
  function requestPack(dir) {
    actions.push({kind: K.kActionRestart, pack: dir});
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
    if (hooks && hooks.downloads) hooks.downloads[name] = blob;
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
    // Esc and Back leave fullscreen first, as on any page; then they are the program's.
    await machine.requestFullscreen({navigationUI: 'hide'});
    if ((coarse.matches || document.body.classList.contains('touch')) && screen.orientation &&
        screen.orientation.lock) {
      screen.orientation.lock('landscape').catch(() => {});
    }
  }
  document.addEventListener('fullscreenchange', () => {
    $('exit-fullscreen').hidden = !document.fullscreenElement;
  });

  const captureButton = $('capture');
  const muteButton = $('mute');
  $('fullscreen').onclick = toggleFullscreen;
  $('exit-fullscreen').onclick = () => document.exitFullscreen().catch(() => {});

  // Whole, sharp pixels: each of the picture's 320 columns the same whole
  // number of the screen's pixels, where that loses little of the room
  // (the default: at most a fifth of the width), or always, or never, as the
  // reader chose. The button says which scale is in use.
  const kColumns = 320, kMostLost = 0.2;
  const scaleChoices = ['auto', 'whole', 'fill'];
  let scaleChoice = scaleChoices.includes(setting('scale')) ? setting('scale') : 'auto';
  const screenBox = $('screen-box'), scaleButton = $('scale');
  function applyScale() {
    const ratio = window.devicePixelRatio || 1;
    const room = Math.min(view.clientWidth, view.clientHeight * 32 / 25) * ratio;
    const whole = Math.floor(room / kColumns);
    const useWhole = whole >= 1 && (scaleChoice === 'whole' ||
                                    (scaleChoice === 'auto' && 1 - whole * kColumns / room <= kMostLost));
    screenBox.style.width = useWhole ? whole * kColumns / ratio + 'px' : '';
    quillrow.scale = useWhole ? whole : room / kColumns;
    scaleButton.textContent = 'Scale ' + (useWhole ? whole + 'x, whole pixels' : quillrow.scale.toFixed(2) + 'x') +
                              (scaleChoice === 'auto' ? '' : ' (' + scaleChoice + ')');
  }
  scaleButton.onclick = () => {
    scaleChoice = scaleChoices[(scaleChoices.indexOf(scaleChoice) + 1) % scaleChoices.length];
    setting('scale', scaleChoice);
    applyScale();
  };
  new ResizeObserver(applyScale).observe(view);
  applyScale();
  // A link to the page (no test switches), naming the review last opened in
  // this run; shared where the browser shares, copied elsewhere.
  $('share').onclick = async () => {
    const review = lastOpenedEntry ? '#review=' + lastOpenedEntry : '';
    const link = location.href.replace(/[?#].*$/, '') + review;
    try {
      if (navigator.share) await navigator.share({title: document.title, url: link});
      else await navigator.clipboard.writeText(link);
      quillrow.shared = link;
      $('share').textContent = navigator.share ? 'Share' : 'Link copied';
    } catch (e) { /* the reader cancelled, or the browser refused */ }
  };
  $('read').onclick = () => openReader(reader.hidden);
  $('reader-close').onclick = () => openReader(false);
  $('screenshot').onclick = () => {
    const frame = String(Math.max(0, quillrow.lastFrame)).padStart(6, '0');
    canvas.toBlob((blob) => download(blob, K.kSnapshotStem + frame + '.png'), 'image/png');
  };
  captureButton.onclick = () => {
    actions.push({kind: K.kActionCapture});
    const on = captureButton.getAttribute('aria-pressed') !== 'true';
    captureButton.setAttribute('aria-pressed', String(on));
    captureButton.textContent = on ? 'Stop recording' : 'Record sound';
  };
  function showMuted() {
    if (gain) gain.gain.value = muted ? 0 : 1;
    muteButton.setAttribute('aria-pressed', String(muted));
    showSoundState();
  }
  // "Record video": what the page shows and plays, as WebM, downloaded when
  // stopped. The sound is taken after the mute, as the reader hears it.
  const videoButton = $('video');
  let recorder = null;
  videoButton.onclick = () => {
    if (recorder) {
      recorder.stop();
      return;
    }
    const stream = canvas.captureStream(30);
    let tap = null;
    if (gain) {
      tap = audio.createMediaStreamDestination();
      gain.connect(tap);
      for (const track of tap.stream.getAudioTracks()) stream.addTrack(track);
    }
    const type = ['video/webm;codecs=vp8,opus', 'video/webm'].find((t) => MediaRecorder.isTypeSupported(t));
    const chunks = [];
    const frame = String(Math.max(0, quillrow.lastFrame)).padStart(6, '0');
    recorder = new MediaRecorder(stream, type ? {mimeType: type} : {});
    recorder.ondataavailable = (e) => { if (e.data.size) chunks.push(e.data); };
    recorder.onstop = () => {
      if (tap) gain.disconnect(tap);
      for (const track of stream.getTracks()) track.stop();
      download(new Blob(chunks, {type: 'video/webm'}), 'video-' + frame + '.webm');
      recorder = null;
      videoButton.setAttribute('aria-pressed', 'false');
      videoButton.textContent = 'Record video';
    };
    recorder.start(500);
    videoButton.setAttribute('aria-pressed', 'true');
    videoButton.textContent = 'Stop video';
  };
  muteButton.onclick = () => {
    muted = !muted;
    setting('muted', muted ? '1' : '0');
    showMuted();
  };
  showMuted();
  const keepPlaying = $('keep-playing');
  keepPlaying.checked = setting('keep-playing') === '1';
  keepPlaying.onchange = () => {
    setting('keep-playing', keepPlaying.checked ? '1' : '0');
    followVisibility();
  };
  const packInput = $('pack-files');
  packInput.onchange = (e) => loadPack(e.target.files).finally(() => { packInput.value = ''; });
  // A cancelled chooser hands the keys back too.
  packInput.addEventListener('cancel', () => canvas.focus());
  $('default-pack').onclick = () => requestPack('/pack');
  // After a click or a tap on a button the keys go on to the program; the
  // reader keeps them. A button pressed with a key keeps the focus, so the
  // next Esc is not the program's unasked.
  for (const button of document.querySelectorAll('#controls button, #pad button, #question button')) {
    if (button.id !== 'read') {
      button.addEventListener('click', (e) => { if (e.detail > 0) canvas.focus({preventScroll: true}); });
    }
  }

  // ---- A hidden tab ------------------------------------------------------------
  // Hidden, the disk pauses: the program waits at its next frame (its own
  // clock stands still), the sound is suspended and no frame queues. Shown
  // again it goes on where it was. "Keep playing when hidden" keeps it going.
  function followVisibility() {
    // A hidden page gets no animation frames: what waits for one goes now.
    if (document.hidden) drawDue();
    const pause = document.hidden && !keepPlaying.checked;
    if (pause === paused) return;
    paused = pause;
    if (!paused) for (const wake of shownWaiters.splice(0)) setTimeout(wake, 0);
    if (!audio) return;
    if (paused) {
      resumeSound = audio.state === 'running';
      audio.suspend();
    } else if (resumeSound) {
      audio.resume();
    }
    showSoundState();
  }
  document.addEventListener('visibilitychange', followVisibility);
  followVisibility();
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

