  // (quillrow-page.js, part 2 of 8: the sound.)
  // ---- Sound ---------------------------------------------------------------
  // The sound runs in an AudioWorklet. A page opened from a file cannot load
  // a worklet from a blob: address, so the disk hands it over as a data:
  // address; where no worklet loads at all, the same ring plays through a
  // ScriptProcessorNode on the page.
  let audio = null, node = null, gain = null, soundReady = false, fallbackRing = null;
  let rate = 12175, reportAt = 0, muted = setting('muted') === '1';
  const kMaxExtrapolationS = 0.1;
  const worklet = program ? program.then((files) => files.get('sound-worklet.js')) : null;
  function heard(report) {
    quillrow.played = report.played;
    quillrow.underruns = report.underruns;
    reportAt = performance.now();
  }
  function dataUrl(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return 'data:text/javascript;base64,' + btoa(text);
  }
  async function workletNode() {
    await audio.audioWorklet.addModule(worklet ? dataUrl(await worklet) : 'sound-worklet.js');
    const made = new AudioWorkletNode(audio, 'quillrow-sound',
                                      {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1]});
    made.port.onmessage = (event) => heard(event.data);
    return made;
  }
  async function processorNode() {
    if (!window.QuillrowSoundRing) {
      const element = document.createElement('script');
      element.src = worklet ? scriptUrl(await worklet) : 'sound-worklet.js';
      await new Promise((resolve, reject) => {
        element.onload = resolve;
        element.onerror = () => reject(new Error('sound-worklet.js did not load'));
        document.head.appendChild(element);
      });
    }
    fallbackRing = new QuillrowSoundRing();
    const made = audio.createScriptProcessor(2048, 0, 1);
    made.onaudioprocess = (event) => {
      fallbackRing.render(event.outputBuffer.getChannelData(0), audio.sampleRate);
      heard(fallbackRing.report());
    };
    return {node: made, port: {postMessage: (message) => fallbackRing.take(message)}};
  }
  try {
    // Made at load, suspended: the answer to the sound question (a key or a
    // tap) is the gesture that lets it start. Larger device buffers cost the
    // page less; the picture waits for its sound whatever the latency.
    audio = new AudioContext({latencyHint: 'playback'});
    audio.addEventListener('statechange', showSoundState);
    workletNode().catch((e) => {
      console.warn('quillrow: the sound plays on the page (' + e + ')');
      return processorNode();
    }).then((made) => {
      node = made.node ? made : {node: made, port: made.port};
      gain = audio.createGain();
      gain.gain.value = muted ? 0 : 1;
      node.node.connect(gain).connect(audio.destination);
      soundReady = true;
    }).catch((e) => noSound(e));
  } catch (e) {
    noSound(e);
  }
  function noSound(e) {
    console.warn('quillrow: no sound (' + e + ')');
    $('sound-note').textContent = 'This browser plays no sound here.';
    $('sound-note').hidden = false;
  }
  function soundRunning() { return soundReady && audio.state === 'running'; }
  // A user's gesture: the moment a browser lets the sound start. A hidden
  // page keeps its sound still unless the reader asked for it.
  function gesture() {
    if (audio && audio.state === 'suspended' && !paused) audio.resume();
  }
  // Only activating events let a browser start sound: never a touch's pointerdown.
  for (const type of ['pointerup', 'click', 'keydown', 'touchend']) document.addEventListener(type, gesture, true);
  // Machine samples played by now, from the worklet's last count.
  function playedNow() {
    const elapsed = Math.min((performance.now() - reportAt) / 1000, kMaxExtrapolationS);
    return Math.min(quillrow.handed, quillrow.played + Math.max(0, elapsed) * rate);
  }
  // The time from the worklet to the speakers, in machine samples.
  function outputLatencySamples() {
    return ((audio.outputLatency || 0) + (audio.baseLatency || 0)) * rate;
  }
  // Sound asked for (a keys script's "y", the gamepad's Start) that the
  // browser still holds back until a gesture; and a sign while there is none.
  let soundWanted = args.includes('--keys') && /^\s*y(\s|$)/i.test(args[args.indexOf('--keys') + 1]);
  let silentAnswer = false;
  function showSoundState() {
    $('tap-sound').hidden = !(soundWanted && audio && audio.state === 'suspended' && !paused);
    $('speaker').hidden = !(muted || silentAnswer);
  }

