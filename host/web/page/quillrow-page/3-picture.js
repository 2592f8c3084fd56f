  // (quillrow-page.js, part 3 of 8: the picture.)
  // ---- Picture -------------------------------------------------------------
  // Frames wait here until their sound reaches the speakers; the lamp is the
  // beat made visible.
  const frames = [];
  const kMaxWaitMs = 250, kMaxQueued = 120;
  let drawScheduled = false, textMode = true;
  let drainedAt = null;  // when the sound last had played all it was handed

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
    // Once all the sound handed has played (the ring keeps one sample back)
    // and reached the speakers, frames have nothing left to wait for: a
    // silent run, the moments before the music, a gap in the sound.
    if (quillrow.handed - quillrow.played > 1) drainedAt = null;
    else if (drainedAt === null) drainedAt = now;
    const allHeard = drainedAt !== null && now - drainedAt >= outputLatencySamples() / rate * 1000;
    while (frames.length) {
      const f = frames[0];
      const late = now - f.arrived > kMaxWaitMs || frames.length > kMaxQueued || document.hidden;
      if (f.position > atSpeakers && !allHeard && !late) break;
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

