  // (quillrow-page.js, part 8 of 8: the program's side, and the end of the page's function.)
  // ---- The program's side --------------------------------------------------
  const page = {
    present(frame, position, width, height, x, y, w, h, patch, lampOn) {
      frames.push({frame, position, width, height, x, y, w, h, patch, lamp: lampOn,
                   arrived: performance.now()});
      // A hidden page draws nothing on screen: its frames go straight to the
      // canvas rather than wait for animation frames that never come.
      if (!soundRunning() || fastPace || document.hidden) drawDue(); else scheduleDraw();
    },
    // The text screens as words: the boxes' lines and shades say nothing aloud.
    screenText(text) {
      screenText.textContent = text.replace(/[\u2500-\u259F]+/g, ' ').split('\n')
          .map((line) => line.replace(/\s+/g, ' ').trim()).filter(Boolean).join('\n');
    },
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
    paused() { return paused; },
    // The program sleeps until the page is shown again (followVisibility wakes it).
    whenShown(wake) {
      if (paused) shownWaiters.push(wake); else setTimeout(wake, 0);
    },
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
      if (code === K.kReportRunBegins) {
        quillrow.runs++;
        textMode = true;
        lastOpened = null;
        lastOpenedEntry = 0;  // a new run has opened nothing: "Share" links the disk
        lastSelection = 0;
        menuNames = null;
        showQuestion(true);
        if (!reader.hidden) fillReader();  // the text follows the pack in use
      }
      ended = holding;
      if (holding) {
        showQuestion(false);
        if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
      }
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
