  // (quillrow-page.js, part 5 of 8: input: keys, touch, the mouse, gamepads, the back button.)
  // ---- Keys and requests ---------------------------------------------------
  const keys = [], actions = [];
  // Tab is the page's own: it moves between the buttons.
  const kNamedKeys = new Set(['Enter', 'Escape', 'Backspace', 'ArrowUp', 'ArrowDown',
    'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete',
    'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10']);
  // A key for the program, however it was made.
  function typeKey(key, modifiers = 0) {
    keys.push({key: key, modifiers: modifiers});
    if (hooks) quillrow.keysTyped.push(key);
    if (questionShown && ['y', 'Y', 'n', 'N', 'Enter', 'Escape'].includes(key)) {
      showQuestion(false);
      silentAnswer = !['y', 'Y'].includes(key);
      showSoundState();
    }
  }
  document.addEventListener('keydown', (e) => {
    gesture();
    // In fullscreen Esc leaves fullscreen, whether or not the browser does it
    // itself, and is never the program's.
    if (e.key === 'Escape' && document.fullscreenElement) {
      e.preventDefault();
      document.exitFullscreen().catch(() => {});
      return;
    }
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
    const modifiers = (e.shiftKey ? K.kModifierShift : 0) | (e.ctrlKey ? K.kModifierCtrl : 0) |
                      (e.altKey ? K.kModifierAlt : 0) | (e.metaKey ? K.kModifierMeta : 0) |
                      (e.getModifierState('AltGraph') ? K.kModifierAltGraph : 0);
    const chord = (modifiers & (K.kModifierCtrl | K.kModifierAlt | K.kModifierMeta)) &&
                  !(modifiers & K.kModifierAltGraph);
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
  $('tap-sound').onclick = () => { gesture(); canvas.focus({preventScroll: true}); };

  // ---- Touch, mouse and gamepad ----------------------------------------------
  // A vertical swipe on the picture types Up or Down, one a step of travel,
  // as a page scrolls: the finger going up goes down the list. A tap types
  // Enter, except at the sound question, which only its answers answer; a
  // second tap on the same spot soon after is the same tap. A second finger
  // makes the gesture a pinch or a two-finger swipe, which types nothing
  // until every finger is up. Nothing of a gesture reaches the page (no
  // scroll, zoom or swipe back).
  const view = $('view');
  let swipe = null, lastTap = null;
  const fingers = new Set();
  function markTouch() { document.body.classList.add('touch'); }
  view.addEventListener('pointerdown', (e) => {
    if (e.pointerType === 'mouse' || e.target.closest('button')) return;
    markTouch();
    fingers.add(e.pointerId);
    e.preventDefault();
    if (fingers.size > 1) {
      if (swipe) swipe.many = true;
      return;
    }
    const step = Math.max(24, canvas.getBoundingClientRect().height / 10);
    swipe = {id: e.pointerId, x: e.clientX, y: e.clientY, done: 0, moved: 0, step: step,
             t: performance.now(), many: false};
    view.setPointerCapture(e.pointerId);
  });
  view.addEventListener('pointermove', (e) => {
    if (!swipe || e.pointerId !== swipe.id || swipe.many) return;
    const up = swipe.y - e.clientY;
    swipe.moved = Math.max(swipe.moved, Math.abs(up), Math.abs(e.clientX - swipe.x));
    const steps = Math.trunc(up / swipe.step);
    for (; swipe.done < steps; swipe.done++) typeKey('ArrowDown');
    for (; swipe.done > steps; swipe.done--) typeKey('ArrowUp');
  });
  const endSwipe = (e) => {
    fingers.delete(e.pointerId);
    if (!swipe || e.pointerId !== swipe.id) return;
    const now = performance.now();
    const tap = e.type === 'pointerup' && !swipe.many && swipe.moved < 12 && swipe.done === 0 &&
                now - swipe.t < 600;
    const again = tap && lastTap && now - lastTap.t < 400 && Math.hypot(e.clientX - lastTap.x, e.clientY - lastTap.y) < 40;
    swipe = null;
    if (!tap) return;
    lastTap = again ? null : {t: now, x: e.clientX, y: e.clientY};
    if (!again && !questionShown) typeKey('Enter');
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
  // A mouse's double click; a finger's double tap is the tap above.
  canvas.addEventListener('dblclick', () => {
    if (!document.body.classList.contains('touch') && !questionShown) typeKey('Enter');
  });
  for (const button of document.querySelectorAll('#pad button')) {
    button.addEventListener('click', () => { gesture(); typeKey(button.dataset.key); });
  }

  // Gamepads: the d-pad or the left stick Up and Down (repeating while held,
  // as a key does), A Enter, B Esc, Start the answer "Sound on". Polled only
  // while one is connected.
  const kRepeatFirstMs = 400, kRepeatMs = 100;
  const kStickEngage = K.kStickEngage / K.kStickFullTravel, kStickRelease = K.kStickRelease / K.kStickFullTravel;
  let padTimer = 0;
  const padState = new Map();
  function pollPads() {
    const now = performance.now();
    let any = false;
    for (const pad of navigator.getGamepads ? navigator.getGamepads() : []) {
      if (!pad) continue;
      any = true;
      const was = padState.get(pad.index) || {buttons: [], dir: 0, stick: 0, next: 0};
      const pressed = (i) => !!(pad.buttons[i] && pad.buttons[i].pressed);
      const edge = (i) => pressed(i) && !was.buttons[i];
      if (edge(0)) typeKey('Enter');
      if (edge(1)) typeKey('Escape');
      if (edge(9)) {
        soundWanted = true;
        gesture();
        typeKey('y');
      }
      // Past half way the stick counts; it lets go inside a quarter, or when
      // it crosses the middle: the marks of the window's gamepads.
      const axis = pad.axes[1] || 0;
      let stick = Math.sign(axis) === was.stick && Math.abs(axis) >= kStickRelease ? was.stick : 0;
      if (Math.abs(axis) >= kStickEngage) stick = Math.sign(axis);
      was.stick = stick;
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
  // each use. After the goodbye box it runs the program again, as a key does.
  let ended = false;
  if (!embedded && !(history.state && history.state.quillrow)) history.pushState({quillrow: true}, '');
  window.addEventListener('popstate', () => {
    if (embedded) return;  // the maker's history is the maker's
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (!reader.hidden) openReader(false);  // back from the text to the program
    else if (ended) typeKey('Enter');
    else typeKey('Escape');
    history.pushState({quillrow: true}, '');
  });

