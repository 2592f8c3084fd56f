// The maker page: the sources of a review disk (title.png, music.mod,
// reviews/01.txt..10.txt) edited in the browser. Every check is the pack
// tool's own, compiled to wasm (quillrow-make.js): after a pause in typing
// the sources go into its file system, `build` makes the pack and reports
// `check`'s verdict on it, and the disk page in the preview frame runs what
// was built. The work is kept in IndexedDB; nothing leaves the browser.
//
// Address option: ?speed=X goes on to the preview. A test harness may set
// window.quillrowMakerTest before the page runs: its `download(name, bytes)`
// takes the downloads. No address turns that on.
import {kPackFileNames} from './pack-files.js';
import {kMaxFileBytes, kMaxModuleBytes, kMaxPixels, kMaxSide, pictureSize, tooBig, zipRefusal} from
    './maker/limits.js';
import {reviewFile, reviewText} from './maker/review-source.js';
import {stored} from './maker/store.js';
import {wireDownloads} from './maker/downloads.js';
import {createEditors, setText} from './maker/editors.js';
import {createLibrary} from './maker/library.js';
import {diskPack, dropped, sourcesAsBuildTakesThem, sourcesRoot} from './maker/open-files.js';
import {createPreview} from './maker/preview.js';
import {createReport} from './maker/report.js';
import {drawOver, drawTitle, pictureArt, titleProblems} from './maker/title.js';
import {startTool} from './maker/tool.js';

const params = new URLSearchParams(location.search);
const hooks = window.quillrowMakerTest || null;
const $ = (id) => document.getElementById(id);
{

  const kPackFiles = kPackFileNames;
  const kSourceFiles = ['title.png', 'music.mod'].concat([...Array(10).keys()].map(reviewFile));
  const kPauseMs = 600;
  const kSaveMs = 100;  // a change is kept this soon, a reload right after typing loses nothing

  // What the test reads.
  const maker = window.quillrowMaker = {
    ready: false,
    checks: 0,         // build-and-check runs done
    previews: 0,       // preview restarts
    previewFrame: 0,   // the frame the review's page is on screen by in the last restart
    packsSent: 0,      // packs handed to the preview; equal to previews once the last one has its pack
    pending: () => !!pauseTimer,
    saves: 0,          // writes of the work to IndexedDB
    saveFailed: false, // the last write of the work was refused
    owner: false,      // this tab holds the work (one editor at a time)
    errors: 0,         // errors in the last report
    offline: false,    // the maker's files are in the site's offline copy
    lines: [],         // the last report's lines
    source: (name) => sources.get(name),
    preview: () => $('preview').contentWindow,
  };

  // The pack tool, once loaded, and its file system's helpers.
  let tool = null;
  let run, isDir, removeTree, makeDirs, writeTree, readTree;
  const limits = {pageLines: 0, mostLines: 0, mostBytes: 0};  // the tool's `limits`

  // ---- The sources -------------------------------------------------------------
  // name -> bytes, as the build reads them. The title's picture before the
  // names were written on it is kept apart, so the names can be written again.
  let sources = new Map();
  // The title's background when names are drawn on it: an indexed PNG
  // (titleBase), or an author's picture for the art panel (titleArt:
  // {width, height, rgb}), which always carries the names.
  let titleBase = null;
  let titleArt = null;
  const utf8 = new TextDecoder();
  const encoder = new TextEncoder();

  // ---- The editors ---------------------------------------------------------------
  let current = 0;
  const editors = createEditors({
    sources: () => sources,
    edited: (n) => edited(n),
    choose: (n, focus) => choose(n, focus),
    move: (from, to) => move(from, to),
    namesChanged: () => namesChanged(),
  });
  const {reviews, choice, fillEditors, readFields, nfc, reviewTitle, nameShown, gameName} = editors;

  // name on the title; the one there takes its place.
  function move(from, to) {
    if (to < 0 || to > 9) return;
    const a = reviewFile(from), b = reviewFile(to);
    const textA = sources.get(a), textB = sources.get(b);
    sources.set(a, textB);
    sources.set(b, textA);
    [reviews[from].name, reviews[to].name] = [reviews[to].name, reviews[from].name];
    fillEditors();
    choose(to, true);
    if (labelsOn()) namesChanged(); else changed();
  }
  function choose(n, focus) {
    if (n !== current) {
      current = n;
      restartPreview();
    }
    choice.value = String(n);
    reviews.forEach((r, k) => { r.parts.section.hidden = k !== n; });
    if (focus) reviews[n].parts.body.focus({preventScroll: true});
  }

  // ---- Checking after a pause ---------------------------------------------------------
  let pauseTimer = 0;
  function edited(n) {
    sources.set(reviewFile(n), encoder.encode(nfc(reviewText(readFields(n)))));
    nameShown(n);
    // The title is drawn again only when a name on it changed.
    if (labelsOn() && namesOnTitle() !== namesDrawn) namesChanged(); else changed();
  }
  // Whether the work holds changes that are not in a download of the
  // sources: opening other files then asks first.
  let unkept = false;
  function changed() {
    unkept = true;
    setDownloads(false);
    // Said by an attribute, not a live region's text: that would split the
    // typing's undo steps.
    if ($('checking').hidden) $('checking').hidden = false;
    saveSoon();
    clearTimeout(pauseTimer);
    pauseTimer = setTimeout(checkNow, kPauseMs);
  }
  let built = null;      // the pack of the last build without errors: [[name, bytes], ...]
  function checkNow() {
    clearTimeout(pauseTimer);
    pauseTimer = 0;
    if (!tool) return;
    let lines, ok, characters = [];
    try {
      writeTree('/src', sources);
      removeTree('/out');
      // Build ends with check's report on what it wrote, and fails when
      // check finds the pack cannot run.
      const build = run(['build', '/src', '/out']);
      lines = build.lines;
      ok = build.code === 0;
      // Each character the disk cannot show, and each one changed, at its
      // line: the tool's rule, asked of every review.
      tool.FS.chdir('/src');
      try {
        characters = run(['characters', ...[...Array(10).keys()].map(reviewFile).filter((f) => sources.has(f))])
            .lines;
      } finally {
        tool.FS.chdir('/');
      }
    } catch (e) {
      lines = tool.printed().concat(['error: "pack tool": stopped: ' + (e && e.message || e)]);
      ok = false;
    }
    maker.checks++;
    maker.lines = lines;
    $('checking').hidden = true;
    // Build names only the first character it cannot read, with no line:
    // the lines of `characters` stand in its place.
    const named = new Set(characters.filter((l) => l.startsWith('error:')).map((l) => l.split('"')[1]));
    maker.errors = showReport(lines.filter((l) => !(l.startsWith('error:') && named.has(l.split('"')[1]) &&
                                                    / character U\+/.test(l))).concat(characters));
    if (ok && maker.errors === 0) {
      const pack = [...readTree('/out')];
      if (!built || !samePack(built, pack)) {
        built = pack;
        restartPreview();
      }
    }
    setDownloads(ok && maker.errors === 0);
    $('preview-note').textContent = !ok || maker.errors ?
        'The preview runs the last disk that built; it follows again once the errors are mended.' :
        'Showing review ' + (current + 1) + '. A key or a tap in the disk starts its sound.';
    save();
  }
  function samePack(a, b) {
    return a.length === b.length && a.every(([name, bytes], k) =>
      b[k][0] === name && bytes.length === b[k][1].length && bytes.every((v, i) => v === b[k][1][i]));
  }

  const showReport = createReport(editors, {choose: (n, focus) => choose(n, focus), limits: () => limits});


  function setDownloads(on) {
    for (const id of ['get-disk', 'get-pack']) if ($(id).disabled !== !on) $(id).disabled = !on;
    setText($('take-note'), on ? '' : 'The disk and the pack are offered once the check finds no ' +
                                           'errors; the sources can be taken as they stand.');
  }

  // ---- The preview ---------------------------------------------------------------
  const restartPreview = createPreview({built: () => built, current: () => current, page: cursorPage,
                                        body: () => reviews[current].parts.body}, maker, params);
  // The viewer's page holding the cursor in the review in hand: the lines
  // the text up to the cursor's line fills once wrapped, by the tool's count.
  function cursorPage() {
    const r = reviews[current];
    if (r.cursorAt == null || !tool || !limits.pageLines) return 0;
    const body = r.parts.body.value;
    const end = body.indexOf('\n', r.cursorAt);
    const fields = readFields(current);
    fields.body = body.slice(0, end < 0 ? body.length : end);
    tool.FS.writeFile('/cursor.txt', encoder.encode(nfc(reviewText(fields))));
    const counted = run(['lines', '/cursor.txt']);
    const lines = counted.code === 0 ? Number(counted.lines[0]) : 0;
    return lines > 0 ? Math.floor((lines - 1) / limits.pageLines) : 0;
  }


  // ---- Title picture and music ------------------------------------------------------
  function showTitle() {
    const bytes = sources.get('title.png');
    const img = $('title-image');
    if (img.src.startsWith('blob:')) URL.revokeObjectURL(img.src);
    img.src = bytes ? URL.createObjectURL(new Blob([bytes], {type: 'image/png'})) : '';
  }
  // A new picture offered beside the old: the title it makes, "Use it" or
  // "Keep the old one". Nothing changes until it is accepted.
  let offered = null;
  async function replaceTitle(file) {
    const say = (text) => { $('title-verdict').textContent = text; };
    const big = tooBig(file.name, file.size, kMaxFileBytes);
    if (big) return say(big);
    const bytes = new Uint8Array(await file.arrayBuffer());
    const size = pictureSize(bytes);
    if (!size) return say(file.name + ' is not a PNG, JPEG, GIF or WebP picture; the title stays as it was.');
    if (!size.width || !size.height || size.width > kMaxSide || size.height > kMaxSide ||
        size.width * size.height > kMaxPixels) {
      return say(file.name + ' says it is ' + size.width + ' x ' + size.height + ' pixels, larger than ' +
                 'the maker takes (' + kMaxSide + ' on a side); the title stays as it was.');
    }
    say('Making a title of ' + file.name + '\u2026');
    let offer;
    try {
      if (size.type === 'png' && size.width === 320 && size.height === 200 &&
          titleProblems(tool, sources, bytes).length === 0) {
        // A whole title of the screen's size whose menu works: as it is.
        offer = {png: bytes, art: null, base: bytes, lines: []};
      } else {
        const art = await pictureArt(bytes);
        const drawn = drawTitle(tool, art, reviews.map((r, n) => gameName(n)));
        if (!drawn.png) return say(file.name + ': ' + drawn.lines.join(' '));
        offer = {png: drawn.png, art: art, base: null, lines: drawn.lines};
      }
    } catch (e) {
      return say(file.name + ' is not a picture this browser can read; the title stays as it was.');
    }
    offered = offer;
    say(offer.art ? 'The picture fills the panel left of the selector\u2019s strip; the names stand on ' +
                    'their bars.' : '');
    const canvas = $('crop-canvas');
    const bitmap = await createImageBitmap(new Blob([offer.png]));
    canvas.getContext('2d').drawImage(bitmap, 0, 0);
    $('crop').hidden = false;
    $('crop-accept').focus();
  }
  $('crop-accept').onclick = () => {
    $('crop').hidden = true;
    if (!offered) return;
    undoable('replacing the title picture');
    titleArt = offered.art;
    titleBase = offered.base;
    if (titleArt) labelsBox.checked = true;
    sources.set('title.png', offered.png);
    offered = null;
    labelsShown();
    showTitle();
    changed();
  };
  $('crop-cancel').onclick = () => {
    $('crop').hidden = true;
    offered = null;
    $('title-verdict').textContent = 'The title stays as it was.';
  };
  $('title-file').onchange = (e) => {
    const file = e.target.files[0];
    e.target.value = '';
    if (file) replaceTitle(file);
  };
  // A module is taken only once a build with it has no error on the music.
  async function replaceMusic(file) {
    const say = (text) => { $('music-verdict').textContent = text; };
    const big = tooBig(file.name, file.size, kMaxModuleBytes);
    if (big) return say(big);
    const bytes = new Uint8Array(await file.arrayBuffer());
    const trial = new Map(sources);
    trial.set('music.mod', bytes);
    writeTree('/try', trial);
    removeTree('/try-out');
    const result = run(['build', '/try', '/try-out']);
    const refused = result.lines.filter((l) => /^error: "(music\.mod|music)"/.test(l));
    if (refused.length) {
      return say(file.name + ' was not taken; the music stays as it was:\n' + refused.join('\n'));
    }
    undoable('replacing the music');
    sources.set('music.mod', bytes);
    say('Checking ' + file.name + '\u2026');
    changed();
  }
  $('music-file').onchange = (e) => {
    const file = e.target.files[0];
    e.target.value = '';
    if (file) replaceMusic(file);
  };

  // ---- The names on the title ----------------------------------------------------------
  // Drawn by the tool's title command, the one quillrow-title runs: over the
  // author's picture in the art panel, or over the picture as it stands.
  const labelsBox = $('labels');
  const labelsOn = () => labelsBox.checked;
  function labelsShown() {
    // A picture in the art panel always carries its names.
    labelsBox.disabled = !!titleArt;
  }
  labelsBox.onchange = () => {
    if (!titleBase && !titleArt) titleBase = sources.get('title.png');
    namesChanged();
  };
  let namesTimer = 0;
  function namesChanged() {
    clearTimeout(namesTimer);
    changed();
    namesTimer = setTimeout(drawNames, 100);
  }
  // The names as the title shows them, and as it was last drawn with.
  const namesOnTitle = () => reviews.map((r, n) => gameName(n)).join('\n');
  let namesDrawn = '';
  function drawNames() {
    namesTimer = 0;
    namesDrawn = labelsOn() ? namesOnTitle() : '';
    if (!labelsOn()) {
      if (titleBase) sources.set('title.png', titleBase);
      $('name-warnings').replaceChildren();
    } else {
      const names = reviews.map((r, n) => gameName(n));
      const drawn = titleArt ? drawTitle(tool, titleArt, names) :
                               drawOver(tool, titleBase || sources.get('title.png'), names);
      if (drawn.png) sources.set('title.png', drawn.png);
      showNameWarnings(drawn.lines);
    }
    showTitle();
    changed();
  }
  // The tool's warnings about names, each at its review's name field.
  function showNameWarnings(lines) {
    const list = [];
    reviews.forEach((r) => r.parts.name.setAttribute('aria-invalid', 'false'));
    for (const line of lines) {
      const m = /^warning: "[^"]*": name (\d+) (.*)$/.exec(line);
      if (!m) continue;
      const n = Number(m[1]) - 1;
      const li = document.createElement('li');
      li.className = 'warning';
      li.textContent = 'Name ' + (n + 1) + ' ' + m[2];
      list.push(li);
      if (reviews[n]) {
        reviews[n].parts.name.setAttribute('aria-invalid', 'true');
        reviews[n].parts.name.title = m[2];
      }
    }
    $('name-warnings').replaceChildren(...list);
  }

  // ---- Keeping the work ------------------------------------------------------------------
  // The work as it is kept: enough to open it again as it stands.
  const workNow = () => ({files: [...sources], titleBase: titleBase, titleArt: titleArt,
                          labels: labelsOn(), names: reviews.map((r) => r.name), current: current,
                          unkept: unkept});
  let saving = Promise.resolve();
  let saveTimer = 0;
  // Kept soon after every change, at once when the page is left.
  function saveSoon() {
    clearTimeout(saveTimer);
    saveTimer = setTimeout(save, kSaveMs);
  }
  function save() {
    clearTimeout(saveTimer);
    saveTimer = 0;
    // Only the tab that holds the work writes it: another tab's work is never overwritten.
    if (!maker.owner || !maker.ready) return saving;
    const work = workNow();
    const key = library.key();
    saving = saving.then(() => stored((s) => s.put(work, key))).then(() => {
      maker.saves++;
      if (maker.saveFailed) keptAgain();
    }, (e) => notKept(e));
    return saving;
  }
  function notKept(e) {
    maker.saveFailed = true;
    $('save-trouble-why').textContent = (e && (e.name === 'QuotaExceededError' ?
        'the browser has no room left for it' : e.message || e.name)) || 'the browser refused it';
    $('save-trouble').hidden = false;
  }
  function keptAgain() {
    maker.saveFailed = false;
    $('save-trouble').hidden = true;
  }
  const leaving = () => { if (saveTimer || pauseTimer) save(); };
  window.addEventListener('pagehide', leaving);
  document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'hidden') leaving(); });

  // ---- One editor at a time ---------------------------------------------------------------
  // The work is held through a Web Lock: a second tab says the work is open
  // elsewhere and offers to take it over, and the tab it was taken from
  // stops writing and says so.
  const kLock = 'quillrow-maker-work';
  function hold(lock) {
    if (!lock) return null;
    maker.owner = true;
    $('elsewhere').hidden = true;
    document.body.classList.remove('not-owner');
    return new Promise(() => {});  // held while the tab lives
  }
  function notOwner(text) {
    maker.owner = false;
    $('elsewhere-text').textContent = text;
    $('elsewhere').hidden = false;
    document.body.classList.add('not-owner');
  }
  // True once this tab holds the work; false, and said, when another does.
  function takeHold(steal) {
    if (!navigator.locks) {
      maker.owner = true;
      return Promise.resolve(true);
    }
    return new Promise((resolve) => {
      navigator.locks.request(kLock, steal ? {steal: true} : {ifAvailable: true}, (lock) => {
        resolve(!!lock);
        if (!lock) notOwner('This work is open in another tab. Edits here are not kept unless you take it over.');
        return hold(lock);
      }).catch(() => notOwner('This work was opened in another tab, and edits here are no longer kept. ' +
                              'Take it back to go on here with the work as that tab left it.'));
    });
  }
  $('take-over').onclick = async () => {
    if (!await takeHold(true)) return;
    let work = null;
    try {
      work = await library.load();  // the list as that tab left it
    } catch (e) {
      notKept(e);
    }
    if (work && work.files) startFrom(new Map(work.files), work);
  };

  // ---- Undo of whole steps -------------------------------------------------------------------
  // Replacing the picture or the music, "Start over" and opening files can
  // be taken back once.
  let undoWork = null;
  function undoable(what) {
    undoWork = workNow();
    $('undo-what').textContent = what;
    $('undo-bar').hidden = false;
  }
  $('undo').onclick = () => {
    if (!undoWork) return;
    const work = undoWork;
    undoWork = null;
    $('undo-bar').hidden = true;
    startFrom(new Map(work.files), work);
  };
  // Alt+Page Down and Up: the next and the previous review; Ctrl+S: the sources.
  document.addEventListener('keydown', (e) => {
    if (e.altKey && !e.ctrlKey && (e.key === 'PageDown' || e.key === 'PageUp')) {
      e.preventDefault();
      choose((current + (e.key === 'PageDown' ? 1 : 9)) % 10, true);
    } else if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 's') {
      e.preventDefault();
      takeSources();
    }
  });
  // Ctrl+Y redoes in a field as Ctrl+Shift+Z does.
  document.addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey && e.key.toLowerCase() === 'y' &&
        /^(TEXTAREA|INPUT)$/.test(document.activeElement.tagName)) {
      e.preventDefault();
      document.execCommand('redo');
    }
  });

  // ---- Starting points -------------------------------------------------------------------
  // A pack's files into sources through the tool's `extract`; false, with its
  // report shown, when it cannot take the pack apart.
  function extract(pack, what) {
    writeTree('/pack', pack);
    removeTree('/extracted');
    const result = run(['extract', '/pack', '/extracted']);
    const files = readTree('/extracted');
    if (result.code !== 0 || !files.has('title.png')) {
      // The work stays as it was; the tool's reasons stand under the buttons.
      $('open-report').textContent = what + ' could not be opened:\n' +
          result.lines.filter((l) => !l.startsWith('  ')).join('\n');
      return false;
    }
    startFrom(files, {});
    return true;
  }
  function startFrom(files, work) {
    $('open-report').textContent = '';
    sources = new Map();
    built = null;
    unkept = !!work.unkept;
    for (const name of kSourceFiles) if (files.has(name)) sources.set(name, files.get(name));
    titleBase = work.titleBase || null;
    titleArt = work.titleArt || null;
    labelsBox.checked = !!work.labels || !!titleArt;
    labelsShown();
    reviews.forEach((r, n) => { r.name = (work.names && work.names[n]) || ''; });
    fillEditors();
    // Names from a labels.txt: one that is the review's own heading follows it.
    if (work.labelLines) {
      reviews.forEach((r, n) => {
        const name = work.labelLines[n] || '';
        r.name = name === reviewTitle(n) ? '' : name;
        r.parts.name.value = r.name;
      });
    }
    namesDrawn = labelsOn() ? namesOnTitle() : '';
    showTitle();
    current = -1;
    choose(Math.min(Math.max(work.current || 0, 0), 9), false);
    checkNow();
  }
  async function defaultPack() {
    const response = await fetch('pack.bin');
    if (!response.ok) throw new Error('pack.bin: ' + response.status);
    return unpackRecords(await response.arrayBuffer());
  }

  // Files chosen or dropped: a pack, a pack's zip or a zip of sources, told
  // apart by the names inside. Paths in a zip or folder may sit under a folder.
  async function openFiles(list) {
    const replacing = () => !unkept ||
        confirm('Open these files in place of your work here? Changes not downloaded as sources are lost.');
    // One file dropped or chosen goes to its place: a picture the title, a
    // module the music, a text the review in hand.
    if (list.length === 1 && !/\.zip$/i.test(list[0].path)) {
      const {path, file} = list[0];
      if (/\.(png|jpe?g|gif|webp)$/i.test(path)) return replaceTitle(file);
      if (/\.(mod|m15|nst|stk)$/i.test(path)) return replaceMusic(file);
      if (/\.html?$/i.test(path)) {
        // A one-file disk: its pack taken back out, and checked as any pack is.
        const big = tooBig(path, file.size, kMaxFileBytes);
        if (big) return void ($('open-report').textContent = big);
        const pack = await diskPack(await file.text(), kMaxFileBytes);
        if (typeof pack === 'string') {
          $('open-report').textContent = path + ' cannot be opened: ' + pack + '. Your work stays as it was.';
          return;
        }
        if (!replacing()) return;
        undoable('opening ' + path);
        if (!extract(pack, path)) {
          undoWork = null;
          $('undo-bar').hidden = true;
        }
        return;
      }
      if (/\.txt$/i.test(path) && file.size <= kMaxFileBytes) {
        const text = await file.text();
        if (reviews[current].parts.body.value.trim() &&
            !confirm('Put ' + path + ' in place of review ' + (current + 1) + '? "Undo" brings it back.')) return;
        undoable('opening ' + path + ' as review ' + (current + 1));
        sources.set(reviewFile(current), encoder.encode(text));
        fillEditors();
        edited(current);
        return;
      }
    }
    const files = new Map();
    const refuse = (text) => { $('open-report').textContent = text + ' Your work stays as it was.'; };
    for (const {path, file} of list) {
      const big = tooBig(path, file.size, kMaxFileBytes);
      if (big) return refuse(big.replace(/; the work stays as it was\.$/, '.'));
    }
    for (const {path, file} of list) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      if (/\.zip$/i.test(path) || (bytes[0] === 0x50 && bytes[1] === 0x4b && bytes[2] === 3)) {
        let entries;
        try {
          // What the zip declares, before anything is unpacked.
          const refused = zipRefusal(fflate, path, bytes);
          if (refused) return refuse(refused);
          entries = fflate.unzipSync(bytes);
        } catch (e) {
          return refuse(path + ' is not a zip that can be read: ' + e.message + '.');
        }
        for (const [name, data] of Object.entries(entries)) if (!name.endsWith('/')) files.set(name, data);
      } else {
        files.set(path, bytes);
      }
    }
    const base = (name) => name.replace(/^.*\//, '');
    const root = sourcesRoot(files);
    if (root !== null) {
      const found = sourcesAsBuildTakesThem(tool, files, root);
      if (typeof found === 'string') {
        $('open-report').textContent = 'The sources could not be opened: ' + found;
        return;
      }
      if (!replacing()) return;
      undoable('opening ' + (list.length === 1 ? list[0].path : 'the sources'));
      const labels = found.get('labels.txt');
      // The names the title carried, one a line as the title generator reads them.
      const labelLines = labels ? utf8.decode(labels).split('\n').map((l) => l.replace(/\r$/, '').trim())
          .filter((l) => l && !l.startsWith('#')) : null;
      startFrom(found, labelLines && labelLines.length === 10 ? {labels: true, labelLines: labelLines,
                                                                 titleBase: found.get('title.png')} : {});
      return;
    }
    // A pack from a DOS disk names its files in capitals: the tool finds
    // each name in any spelling, so the names stay as they came.
    const pack = new Map();
    for (const [name, bytes] of files) {
      if (kPackFiles.some((k) => k.toLowerCase() === base(name).toLowerCase())) pack.set(base(name), bytes);
    }
    if (!replacing()) return;
    undoable('opening the pack');
    if (!extract(pack, 'The pack')) {
      undoWork = null;
      $('undo-bar').hidden = true;
    }
  }
  $('open-pack').onchange = (e) => {
    const list = [...e.target.files].map((f) => ({path: f.webkitRelativePath || f.name, file: f}));
    e.target.value = '';
    if (list.length) openFiles(list);
  };
  $('open-sources').onchange = (e) => {
    const list = [...e.target.files].map((f) => ({path: f.name, file: f}));
    e.target.value = '';
    if (list.length) openFiles(list);
  };
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', async (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    openFiles(await dropped(e.dataTransfer.items));
  });
  $('start-over').onclick = async () => {
    if (!confirm('Start over from the default disk? "Undo" brings your work back.')) return;
    let pack;
    try {
      pack = await defaultPack();
    } catch (e) {
      $('open-report').textContent = 'The default disk could not be fetched: ' + e.message;
      return;
    }
    undoable('starting over');
    extract(pack, 'The default pack');
  };

  // ---- Several disks in one browser ---------------------------------------------------------------
  // The page on another work of the list, or on a new one from the default
  // pack; `chosen` moves the list's key to it only as the page takes it.
  async function beginWork(work, chosen) {
    let pack = null;
    if (!work) {
      try {
        pack = await defaultPack();
      } catch (e) {
        $('open-report').textContent = 'The default disk could not be fetched: ' + e.message;
        return;
      }
    }
    chosen();
    undoWork = null;
    $('undo-bar').hidden = true;
    if (work) startFrom(new Map(work.files), work); else extract(pack, 'The default pack');
  }
  const library = createLibrary({owner: () => maker.owner && maker.ready, workNow: () => workNow(),
                                 saveNow: () => save(), notKept: (e) => notKept(e), begin: beginWork});

  // ---- Taking it away -----------------------------------------------------------------------
  // The downloads take the sources as they stand, checked again if a pause is pending.
  const takeSources = wireDownloads({
    ready: () => {
      if (pauseTimer) checkNow();
      return maker.errors === 0 && built;
    },
    tool: () => tool,
    // The sources as build reads them, and the names on the title as
    // labels.txt, the file the title generator reads.
    sources: () => {
      if (pauseTimer) checkNow();
      const files = new Map();
      for (const name of kSourceFiles) if (sources.has(name)) files.set(name, sources.get(name));
      if (labelsOn()) files.set('labels.txt', encoder.encode(reviews.map((r, n) => gameName(n)).join('\n') + '\n'));
      return files;
    },
    taken: () => {
      unkept = false;
      save();
    },
  }, hooks);

  // ---- Start -----------------------------------------------------------------------------------
  // The site's offline copy holds this page and its pack tool too. A new
  // build's copy is taken with "Reload" once the work is saved: a reload
  // never drops what the store has not taken.
  const registered = followSiteUpdates((take) => {
    $('update').hidden = false;
    $('update-reload').onclick = () => save().then(() => { if (!maker.saveFailed) take(); });
  });
  if (registered) {
    navigator.serviceWorker.addEventListener('message', (e) => {
      if (e.data === 'maker-kept') maker.offline = true;
      else console.warn('quillrow maker: offline copy: ' + e.data);
    });
    registered.then(() => navigator.serviceWorker.ready)
        .then((registration) => registration.active.postMessage('keep-maker'))
        .catch((e) => console.warn('quillrow maker: offline copy: ' + e));
  }
  editors.makeEditors();
  {
    // The scrollbar's width beside the 39 columns of text.
    const probe = document.createElement('div');
    probe.style.cssText = 'position:absolute;top:-999px;width:100px;height:100px;overflow:scroll';
    document.body.append(probe);
    document.documentElement.style.setProperty('--scrollbar', (probe.offsetWidth - probe.clientWidth) + 'px');
    probe.remove();
  }
  setDownloads(false);
  (async () => {
    $('result').textContent = 'Loading the pack tool\u2026';
    tool = await startTool(QuillrowMake);
    ({run, isDir, removeTree, makeDirs, writeTree, readTree} = tool);
    // The viewer's limits on a review, from the program's own constants.
    for (const line of run(['limits']).lines) {
      const [name, value] = line.split(' ');
      limits[{'page-lines': 'pageLines', 'most-lines': 'mostLines', 'most-bytes': 'mostBytes'}[name]] = Number(value);
    }
    await takeHold(false);
    let work = null;
    try {
      work = await library.load();
    } catch (e) {
      console.warn('quillrow maker: the kept work cannot be read: ' + e);
    }
    if (work && work.files) {
      startFrom(new Map(work.files), work);
    } else {
      extract(await defaultPack(), 'The default pack');
    }
    maker.ready = true;
  })().catch((e) => { $('result').textContent = 'The maker cannot start: ' + e.message; });
}
