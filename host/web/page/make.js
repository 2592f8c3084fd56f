// The maker page: the sources of a review disk (title.png, music.mod,
// reviews/01.txt..10.txt) edited in the browser. Every check is the pack
// tool's own, compiled to wasm (quillrow-make.js): after a pause in typing
// the sources go into its file system, `build` makes the pack and reports
// `check`'s verdict on it, and the disk page in the preview frame runs what
// was built. The work is kept in IndexedDB; nothing leaves the browser.
//
// Address options: ?test=1 keeps the downloads in quillrowMaker.downloads
// instead of handing them out; ?speed=X and ?snap=N,... go on to the preview.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const testing = params.has('test');
  const $ = (id) => document.getElementById(id);

  const kRatings = ['graphics', 'sound', 'playability', 'design', 'overall'];
  const kPackFiles = ['PAL', 'intro', 'music', 'REV1', 'REV2', 'REV3', 'REV4', 'REV5', 'REV6', 'REV7',
    'REV8', 'REV9', 'REVA'];
  const reviewFile = (n) => 'reviews/' + String(n + 1).padStart(2, '0') + '.txt';
  const kSourceFiles = ['title.png', 'music.mod'].concat([...Array(10).keys()].map(reviewFile));
  const kPauseMs = 600;
  // Zips carry a fixed time, so the same files give the same zip.
  const kZipTime = new Date(2000, 0, 1, 12, 0, 0);

  // What the test reads.
  const maker = window.quillrowMaker = {
    ready: false,
    checks: 0,         // build-and-check runs done
    previews: 0,       // preview restarts
    packsSent: 0,      // packs handed to the preview; equal to previews once the last one has its pack
    pending: () => !!pauseTimer,
    saves: 0,          // writes of the work to IndexedDB
    downloads: [],     // in test runs: [name, bytes] of each download
    errors: 0,         // errors in the last report
    offline: false,    // the maker's files are in the site's offline copy
    lines: [],         // the last report's lines
    source: (name) => sources.get(name),
    preview: () => $('preview').contentWindow,
  };

  // ---- The pack tool ---------------------------------------------------------
  let tool = null, toolLines = [];
  function run(args) {
    toolLines = [];
    let code;
    try {
      code = tool.callMain(args);
    } catch (e) {
      // The program's exit() arrives as an exception carrying its status.
      if (e && typeof e.status === 'number') code = e.status;
      else throw e;
    }
    return {code: code, lines: toolLines.slice()};
  }
  function isDir(path) {
    try {
      return tool.FS.isDir(tool.FS.stat(path).mode);
    } catch (e) {
      return false;
    }
  }
  function removeTree(path) {
    if (!isDir(path)) return;
    for (const name of tool.FS.readdir(path)) {
      if (name === '.' || name === '..') continue;
      const child = path + '/' + name;
      if (isDir(child)) removeTree(child); else tool.FS.unlink(child);
    }
    tool.FS.rmdir(path);
  }
  function makeDirs(path) {
    let at = '';
    for (const part of path.split('/').filter(Boolean)) {
      at += '/' + part;
      if (!isDir(at)) tool.FS.mkdir(at);
    }
  }
  // Writes `files` (name -> bytes, names may hold a directory) under `dir`, fresh.
  function writeTree(dir, files) {
    removeTree(dir);
    makeDirs(dir);
    for (const [name, bytes] of files) {
      const slash = name.lastIndexOf('/');
      if (slash > 0) makeDirs(dir + '/' + name.slice(0, slash));
      tool.FS.writeFile(dir + '/' + name, bytes);
    }
  }
  function readTree(dir, prefix = '', out = new Map()) {
    if (!isDir(dir)) return out;
    for (const name of tool.FS.readdir(dir).sort()) {
      if (name === '.' || name === '..') continue;
      if (isDir(dir + '/' + name)) readTree(dir + '/' + name, prefix + name + '/', out);
      else out.set(prefix + name, tool.FS.readFile(dir + '/' + name));
    }
    return out;
  }

  // ---- The sources -------------------------------------------------------------
  // name -> bytes, as the build reads them. The title's picture before the
  // names were written on it is kept apart, so the names can be written again.
  let sources = new Map();
  let titleBase = null;
  const reviews = [];  // per review: {comments, fields, body, name, element parts}
  const utf8 = new TextDecoder();
  const encoder = new TextEncoder();

  // A review source as the fields show it: the header's notes, the five
  // ratings, and the body after "---". A source without "---" is all body.
  function parseReview(text) {
    const lines = text.split('\n');
    const dashes = lines.findIndex((l) => l.replace(/\r$/, '').trim() === '---');
    const review = {comments: [], ratings: ['', '', '', '', ''], body: text};
    if (dashes < 0) return review;
    for (const raw of lines.slice(0, dashes)) {
      const line = raw.replace(/\r$/, '');
      if (line.startsWith('#')) {
        review.comments.push(line);
        continue;
      }
      const m = /^\s*([a-z]+):\s*(.*?)\s*$/.exec(line);
      const k = m ? kRatings.indexOf(m[1]) : -1;
      if (k >= 0) review.ratings[k] = m[2];
    }
    review.body = lines.slice(dashes + 1).join('\n');
    return review;
  }
  function reviewText(r) {
    return r.comments.map((c) => c + '\n').join('') +
           kRatings.map((name, k) => name + ': ' + r.ratings[k] + '\n').join('') + '---\n' + r.body;
  }
  // The first centred line: the game's name as the disk shows it.
  function heading(body) {
    const line = body.split('\n').find((l) => l.startsWith('^') && l.slice(1).trim());
    return line ? line.slice(1).trim() : '';
  }

  // ---- The editors ---------------------------------------------------------------
  const choice = $('review-choice');
  let current = 0;

  function makeEditors() {
    const template = $('review-template');
    for (let n = 0; n < 10; n++) {
      const section = template.content.firstElementChild.cloneNode(true);
      section.id = 'review-' + (n + 1);
      const parts = {
        section: section,
        heading: section.querySelector('.review-heading'),
        name: section.querySelector('.name'),
        ratings: [],
        messages: section.querySelector('.messages'),
        body: section.querySelector('.body'),
        gutter: section.querySelector('.gutter'),
      };
      parts.body.id = 'body-' + (n + 1);
      section.querySelector('.body-label').htmlFor = parts.body.id;
      parts.messages.id = 'messages-' + (n + 1);
      parts.body.setAttribute('aria-describedby', parts.messages.id);
      const fieldset = section.querySelector('.ratings');
      kRatings.forEach((name) => {
        const label = document.createElement('label');
        const input = document.createElement('input');
        Object.assign(input, {type: 'number', min: 0, max: 255, step: 1, inputMode: 'numeric',
                              className: 'rating', name: name});
        input.dataset.rating = name;
        input.setAttribute('aria-describedby', parts.messages.id);
        label.append(name[0].toUpperCase() + name.slice(1) + ' ', input);
        fieldset.append(label);
        parts.ratings.push(input);
        input.addEventListener('input', () => edited(n));
      });
      parts.body.addEventListener('input', () => {
        drawGutter(n);
        edited(n);
      });
      parts.body.addEventListener('scroll', () => { parts.gutter.scrollTop = parts.body.scrollTop; });
      parts.body.addEventListener('focus', () => choose(n, false));
      parts.name.addEventListener('input', () => {
        reviews[n].name = parts.name.value;
        namesChanged();
      });
      $('reviews').append(section);
      reviews.push({parts: parts, comments: [], name: '', marks: new Map()});
      const option = document.createElement('option');
      option.value = String(n);
      choice.append(option);
    }
    choice.onchange = () => choose(Number(choice.value), true);
  }

  // The fields from the sources, after a pack or sources were opened.
  function fillEditors() {
    for (let n = 0; n < 10; n++) {
      const bytes = sources.get(reviewFile(n));
      const parsed = parseReview(bytes ? utf8.decode(bytes) : '');
      const r = reviews[n];
      r.comments = parsed.comments;
      r.parts.ratings.forEach((input, k) => { input.value = parsed.ratings[k]; });
      r.parts.body.value = parsed.body;
      r.parts.name.value = r.name;
      // What the build reads is what the fields say, from the start.
      if (bytes) sources.set(reviewFile(n), encoder.encode(reviewText(readFields(n))));
      drawGutter(n);
      nameShown(n);
    }
  }
  function readFields(n) {
    const r = reviews[n];
    return {comments: r.comments, ratings: r.parts.ratings.map((i) => i.value.trim()),
            body: r.parts.body.value};
  }
  // The source line where the body starts, as the tool counts lines.
  const bodyFirstLine = (n) => reviews[n].comments.length + 7;

  // The review's title in the editor: its first centred line.
  const reviewTitle = (n) => heading(reviews[n].parts.body.value) || 'Review ' + (n + 1);
  function nameShown(n) {
    const r = reviews[n];
    const title = reviewTitle(n);
    r.parts.heading.textContent = (n + 1) + '. ' + title;
    r.parts.name.placeholder = title;
    choice.options[n].textContent = (n + 1) + '. ' + title;
  }
  const gameName = (n) => reviews[n].name.trim() || reviewTitle(n);

  // The gutter numbers the body's lines as the tool does, and marks the ones
  // a message names.
  function drawGutter(n) {
    const r = reviews[n];
    const count = r.parts.body.value.split('\n').length;
    const first = bodyFirstLine(n);
    const rows = [];
    for (let k = 0; k < count; k++) {
      const row = document.createElement('div');
      row.textContent = String(first + k);
      const mark = r.marks.get(first + k);
      if (mark) {
        row.className = 'bad';
        row.title = mark;
      }
      rows.push(row);
    }
    r.parts.gutter.replaceChildren(...rows);
    r.parts.gutter.scrollTop = r.parts.body.scrollTop;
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
    sources.set(reviewFile(n), encoder.encode(reviewText(readFields(n))));
    nameShown(n);
    if (labelsOn()) namesChanged(); else changed();
  }
  // Whether the work holds changes that are not in a download of the
  // sources: opening other files then asks first.
  let unkept = false;
  function changed() {
    unkept = true;
    setDownloads(false);
    $('result').textContent = 'Checking after a pause in typing\u2026';
    clearTimeout(pauseTimer);
    pauseTimer = setTimeout(checkNow, kPauseMs);
  }
  let built = null;      // the pack of the last build without errors: [[name, bytes], ...]
  function checkNow() {
    clearTimeout(pauseTimer);
    pauseTimer = 0;
    if (!tool) return;
    let lines, ok;
    try {
      writeTree('/src', sources);
      removeTree('/out');
      // Build ends with check's report on what it wrote, and fails when
      // check finds the pack cannot run.
      const build = run(['build', '/src', '/out']);
      lines = build.lines;
      ok = build.code === 0;
    } catch (e) {
      lines = toolLines.concat(['error: "pack tool": stopped: ' + (e && e.message || e)]);
      ok = false;
    }
    maker.checks++;
    maker.lines = lines;
    showReport(lines);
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

  // A report line: "error: "FILE": line L: text", "warning: ...", or a file's line.
  const kMessage = /^(error|warning): "([^"]*)":? ((?:line (\d+))?.*)$/;
  function showReport(lines) {
    $('report-lines').textContent = lines.join('\n');
    const groups = new Map();
    let errors = 0;
    for (const r of reviews) r.marks = new Map();
    const ratingMarks = [];
    for (const line of lines) {
      const m = kMessage.exec(line);
      if (!m) continue;
      const [, kind, file, text, at] = m;
      if (kind === 'error') errors++;
      if (!groups.has(file)) groups.set(file, []);
      groups.get(file).push({kind, line: at ? Number(at) : 0, text, whole: line});
      const review = /^reviews\/(\d\d)\.txt$/.exec(file);
      const n = review ? Number(review[1]) - 1 : -1;
      if (n >= 0 && n < 10 && at) {
        const k = Number(at) - reviews[n].comments.length - 1;
        if (k >= 0 && k < 5) ratingMarks.push([n, k, text]);
        else reviews[n].marks.set(Number(at), kind + ': ' + text);
      }
    }
    maker.errors = errors;
    // The problems by file, in line order, each review's beside its editor too.
    const list = $('problems');
    list.replaceChildren();
    for (const [file, items] of groups) {
      items.sort((a, b) => a.line - b.line);
      const li = document.createElement('li');
      const review = /^reviews\/(\d\d)\.txt$/.exec(file);
      const name = document.createElement(review ? 'button' : 'b');
      name.textContent = file;
      if (review) {
        name.type = 'button';
        name.className = 'link';
        name.onclick = () => choose(Number(review[1]) - 1, true);
      }
      const inner = document.createElement('ul');
      for (const item of items) {
        const entry = document.createElement('li');
        entry.className = item.kind;
        entry.textContent = item.kind + ': ' + item.text;
        inner.append(entry);
      }
      li.append(name, inner);
      list.append(li);
    }
    reviews.forEach((r, n) => {
      const items = groups.get(reviewFile(n)) || [];
      r.parts.messages.replaceChildren(...items.map((item) => {
        const li = document.createElement('li');
        li.className = item.kind;
        li.textContent = item.text[0].toUpperCase() + item.text.slice(1);
        return li;
      }));
      const bad = items.some((i) => i.kind === 'error');
      r.parts.section.classList.toggle('has-errors', bad);
      const badLine = [...r.marks.values()].some((t) => t.startsWith('error'));
      r.parts.body.setAttribute('aria-invalid', String(badLine));
      r.parts.ratings.forEach((input) => {
        input.setAttribute('aria-invalid', 'false');
        input.title = '';
      });
      drawGutter(n);
      choice.options[n].textContent = (n + 1) + '. ' + reviewTitle(n) + (bad ? ' \u2014 has errors' : '');
    });
    for (const [n, k, text] of ratingMarks) {
      const input = reviews[n].parts.ratings[k];
      input.setAttribute('aria-invalid', 'true');
      input.title = text;
    }
    const results = lines.filter((l) => l.startsWith('Result:'));
    $('result').textContent = errors ? errors + (errors === 1 ? ' error' : ' errors') +
        ': the downloads wait until they are mended.' : (results.at(-1) || '').replace(/^Result: /, '');
    $('result').className = errors ? 'bad' : 'good';
    // The verdicts on the picture and the music are check's lines for them.
    const partLine = (part, source) => {
      const own = lines.filter((l) => new RegExp('^  ' + part + '\\s').test(l));
      const said = lines.filter((l) => l.startsWith('error: "' + part + '"') ||
                                       l.startsWith('error: "' + source + '"'));
      return said.concat(own.slice(-1)).map((l) => l.trim()).join('\n');
    };
    $('music-verdict').textContent = partLine('music', 'music.mod');
    $('title-verdict').textContent = partLine('intro', 'title.png');
  }

  function setDownloads(on) {
    for (const id of ['get-disk', 'get-pack', 'get-sources']) $(id).disabled = !on;
    $('take-note').textContent = on ? '' : 'The downloads are offered once the check finds no errors.';
  }

  // ---- The preview ---------------------------------------------------------------
  // The disk page in the frame runs the last pack built, restarted at the
  // review being edited: the sound question answered, the menu's title
  // revealed (frame 300), the selector moved down and the review opened.
  const preview = $('preview');
  const ownOrigin = location.origin === 'null' ? '*' : location.origin;
  function restartPreview() {
    if (!built) return;
    const keys = 'y @300 ' + 'down '.repeat(current) + 'enter';
    let address = 'index.html?embed=1&keys=' + encodeURIComponent(keys);
    for (const pass of ['speed', 'snap']) {
      if (params.has(pass)) address += '&' + pass + '=' + encodeURIComponent(params.get(pass));
    }
    if (testing) address += '&test=1';
    maker.previews++;
    preview.src = address;
    $('preview-note').textContent = 'Showing review ' + (current + 1) + '. A key or a tap in the disk ' +
                                    'starts its sound.';
  }
  window.addEventListener('message', (e) => {
    if (e.source !== preview.contentWindow || !e.data || e.data.quillrow !== 'ready' || !built) return;
    e.source.postMessage({quillrow: 'pack', files: built}, ownOrigin);
    maker.packsSent = maker.previews;
  });

  // ---- Title picture and music ------------------------------------------------------
  function showTitle() {
    const bytes = sources.get('title.png');
    const img = $('title-image');
    if (img.src.startsWith('blob:')) URL.revokeObjectURL(img.src);
    img.src = bytes ? URL.createObjectURL(new Blob([bytes], {type: 'image/png'})) : '';
  }
  function canvasPng(canvas) {
    return new Promise((resolve) => canvas.toBlob((blob) => resolve(blob.arrayBuffer()), 'image/png'))
        .then((b) => new Uint8Array(b));
  }
  let cropped = null;
  async function replaceTitle(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    let bitmap;
    try {
      bitmap = await createImageBitmap(new Blob([bytes]), {colorSpaceConversion: 'none'});
    } catch (e) {
      $('title-verdict').textContent = file.name + ' is not a picture this browser can read.';
      return;
    }
    if (bitmap.width === 320 && bitmap.height === 200) {
      // The build takes a screen-sized PNG as it is, palette and all.
      setTitleBase(bytes);
      return;
    }
    // Any other size: the middle 4:3 of it, drawn to 320 x 200, for the author to accept.
    const canvas = $('crop-canvas');
    const c = canvas.getContext('2d');
    let sw = bitmap.width, sh = bitmap.height;
    if (sw * 3 > sh * 4) sw = Math.round(sh * 4 / 3); else sh = Math.round(sw * 3 / 4);
    c.imageSmoothingEnabled = true;
    c.imageSmoothingQuality = 'high';
    c.drawImage(bitmap, (bitmap.width - sw) / 2, (bitmap.height - sh) / 2, sw, sh, 0, 0, 320, 200);
    // Row 0 in one colour: the menu erases the selector with its first pixels.
    const row = c.getImageData(0, 0, 320, 1).data;
    const mean = [0, 1, 2].map((ch) => {
      let sum = 0;
      for (let x = 0; x < 320; x++) sum += row[x * 4 + ch];
      return Math.round(sum / 320);
    });
    c.fillStyle = 'rgb(' + mean.join(',') + ')';
    c.fillRect(0, 0, 320, 1);
    cropped = await canvasPng(canvas);
    $('crop').hidden = false;
    $('crop-accept').focus();
  }
  function setTitleBase(bytes) {
    titleBase = bytes;
    if (labelsOn()) namesChanged(); else {
      sources.set('title.png', bytes);
      showTitle();
      changed();
    }
  }
  $('crop-accept').onclick = () => {
    $('crop').hidden = true;
    if (cropped) setTitleBase(cropped);
    cropped = null;
  };
  $('crop-cancel').onclick = () => {
    $('crop').hidden = true;
    cropped = null;
  };
  $('title-file').onchange = (e) => {
    const file = e.target.files[0];
    e.target.value = '';
    if (file) replaceTitle(file);
  };
  $('music-file').onchange = async (e) => {
    const file = e.target.files[0];
    e.target.value = '';
    if (!file) return;
    sources.set('music.mod', new Uint8Array(await file.arrayBuffer()));
    $('music-verdict').textContent = 'Checking ' + file.name + '\u2026';
    changed();
  };

  // ---- The names on the title ----------------------------------------------------------
  // The title generator's look: ten bands of 20 rows, a bevelled bar with a
  // numbered badge and the name, bold sans from 12 px down to 8 px to fit.
  const labelsBox = $('labels');
  const labelsOn = () => labelsBox.checked;
  labelsBox.onchange = () => {
    if (!titleBase) titleBase = sources.get('title.png');
    namesChanged();
  };
  let namesTimer = 0;
  function namesChanged() {
    clearTimeout(namesTimer);
    changed();
    namesTimer = setTimeout(drawNames, 100);
  }
  const kBarLeft = 177, kBarRight = 316, kStrip = [10, 10, 38];
  function hue(h, s, v) {
    h -= Math.floor(h);
    return [5, 3, 1].map((k) => {
      const kk = (k + h * 6) % 6;
      return v - v * s * Math.max(0, Math.min(kk, 4 - kk, 1));
    }).map((x) => x * 255);
  }
  const mix = (a, b, t) => a.map((x, i) => x + (b[i] - x) * Math.min(Math.max(t, 0), 1));
  const rgb = (c, a = 1) => 'rgba(' + c.map((x) => Math.round(x)).join(',') + ',' + a + ')';
  async function drawNames() {
    const base = titleBase || sources.get('title.png');
    if (!labelsOn()) {
      if (base) sources.set('title.png', base);
      showTitle();
      changed();
      return;
    }
    const canvas = document.createElement('canvas');
    canvas.width = 320;
    canvas.height = 200;
    const c = canvas.getContext('2d');
    if (base) {
      try {
        c.drawImage(await createImageBitmap(new Blob([base]), {colorSpaceConversion: 'none'}), 0, 0);
      } catch (e) { /* an unreadable picture: the names on the plain strip */ }
    }
    // The names' column in the strip's colour, leaving row 0 and the selector's place.
    c.fillStyle = rgb(kStrip);
    c.fillRect(175, 1, 145, 199);
    for (let n = 0; n < 10; n++) {
      const top = 20 * n;
      const h = 0.62 + n * 0.037;
      const light = hue(h, 0.55, 0.62), dark = hue(h, 0.8, 0.22);
      for (let y = top + 1; y <= top + 17; y++) {
        const t = (y - top - 1) / 16;
        let row = mix(light, dark, t);
        if (y === top + 1) row = mix(light, [255, 255, 255], 0.35);
        if (y === top + 17) row = mix(dark, [0, 0, 0], 0.5);
        for (let x = kBarLeft; x <= kBarRight; x++) {
          const cornerRow = y === top + 1 || y === top + 17, cornerCol = x === kBarLeft || x === kBarRight;
          if (cornerRow && cornerCol) continue;
          let a = 1;
          if (cornerRow && (x === kBarLeft + 1 || x === kBarRight - 1)) a = 0.6;
          if (cornerCol && (y === top + 2 || y === top + 16)) a = 0.6;
          const sheen = Math.exp(-Math.pow((x - kBarLeft - 30 - n * 9) / 22, 2)) * 0.18;
          c.fillStyle = rgb(mix(row, [255, 255, 255], sheen * (1 - t)), a);
          c.fillRect(x, y, 1, 1);
        }
      }
      c.fillStyle = rgb([6, 4, 20], 0.55);
      c.fillRect(kBarLeft + 3, top + 4, 14, 11);
      c.textBaseline = 'alphabetic';
      c.textAlign = 'center';
      c.font = 'bold 9px "DejaVu Sans", Verdana, sans-serif';
      c.fillStyle = rgb([255, 215, 120]);
      c.fillText(String(n + 1), kBarLeft + 10, top + 13);
      c.textAlign = 'left';
      const name = gameName(n);
      let size = 12;
      for (; size > 8; size--) {
        c.font = 'bold ' + size + 'px "DejaVu Sans", Verdana, sans-serif';
        if (c.measureText(name).width <= kBarRight - kBarLeft - 26) break;
      }
      c.font = 'bold ' + size + 'px "DejaVu Sans", Verdana, sans-serif';
      const fill = c.createLinearGradient(0, top + 4, 0, top + 14);
      fill.addColorStop(0, '#fff');
      fill.addColorStop(1, rgb(hue(h + 0.05, 0.25, 1)));
      c.save();
      c.beginPath();
      c.rect(kBarLeft + 19, top + 1, kBarRight - kBarLeft - 20, 17);
      c.clip();
      c.fillStyle = '#000';
      c.fillText(name, kBarLeft + 22, top + 15);
      c.fillStyle = fill;
      c.fillText(name, kBarLeft + 21, top + 14);
      c.restore();
    }
    sources.set('title.png', await canvasPng(canvas));
    showTitle();
    changed();
  }

  // ---- Keeping the work ------------------------------------------------------------------
  const kStore = 'work';
  function database() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open('quillrow-maker', 1);
      request.onupgradeneeded = () => request.result.createObjectStore(kStore);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }
  async function stored(action) {
    const db = await database();
    try {
      return await new Promise((resolve, reject) => {
        const tx = db.transaction(kStore, 'readwrite');
        const request = action(tx.objectStore(kStore));
        tx.oncomplete = () => resolve(request.result);
        tx.onerror = () => reject(tx.error);
      });
    } finally {
      db.close();
    }
  }
  let saving = Promise.resolve();
  function save() {
    const work = {files: [...sources], titleBase: titleBase, labels: labelsOn(),
                  names: reviews.map((r) => r.name), current: current, unkept: unkept};
    saving = saving.then(() => stored((s) => s.put(work, 'sources')))
        .then(() => { maker.saves++; }, (e) => console.warn('quillrow maker: not kept: ' + e));
  }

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
    labelsBox.checked = !!work.labels;
    reviews.forEach((r, n) => { r.name = (work.names && work.names[n]) || ''; });
    fillEditors();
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

  // Sources are told by their reviews folder, perhaps under a folder of
  // their own: the path before "reviews/", or null for a pack.
  function sourcesRoot(files) {
    for (const name of files.keys()) {
      const m = /^(.*\/)?reviews\/[^/]+$/.exec(name);
      if (m) return m[1] || '';
    }
    return [...files.keys()].some((n) => /(^|\/)title\.png$/i.test(n)) ? '' : null;
  }
  // The files of sources as build picks them (the title: title.png in any
  // spelling, else the only PNG; the music: music.mod, else the only module,
  // else music/score.txt composed by the tool; the reviews: the .txt files
  // of reviews/ in name order), under the names the page edits them by.
  // A string says why they are not sources build can take.
  function sourcesAsBuildTakesThem(files, root) {
    const top = [...files.keys()].filter((n) => n.startsWith(root) && !n.slice(root.length).includes('/'));
    const pick = (name, ext) => {
      const named = top.find((n) => n.slice(root.length).toLowerCase() === name);
      if (named) return named;
      const all = top.filter((n) => n.toLowerCase().endsWith(ext));
      return all.length === 1 ? all[0] : null;
    };
    const found = new Map();
    const title = pick('title.png', '.png');
    if (!title) return 'no title picture (title.png, or one PNG beside the reviews)';
    found.set('title.png', files.get(title));
    const music = pick('music.mod', '.mod');
    const score = files.get(root + 'music/score.txt');
    if (music) {
      found.set('music.mod', files.get(music));
    } else if (score) {
      // A score: the tool composes it into the module build would make of it.
      removeTree('/score');
      makeDirs('/score');
      tool.FS.writeFile('/score/score.txt', score);
      const composed = run(['compose', '/score/score.txt', '/score/music.mod']);
      if (composed.code !== 0) return 'music/score.txt: ' + composed.lines.join(' ');
      found.set('music.mod', tool.FS.readFile('/score/music.mod'));
    } else {
      return 'no music (music.mod, one module, or music/score.txt)';
    }
    const reviewNames = [...files.keys()].filter((n) => n.startsWith(root + 'reviews/') &&
        !n.slice(root.length + 8).includes('/') && n.toLowerCase().endsWith('.txt')).sort();
    if (reviewNames.length !== 10) return 'reviews/ holds ' + reviewNames.length + ' .txt files; a pack has ten';
    reviewNames.forEach((n, k) => found.set(reviewFile(k), files.get(n)));
    return found;
  }

  // Files chosen or dropped: a pack, a pack's zip or a zip of sources, told
  // apart by the names inside. Paths in a zip or folder may sit under a folder.
  async function openFiles(list) {
    const files = new Map();
    for (const {path, file} of list) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      if (/\.zip$/i.test(path) || (bytes[0] === 0x50 && bytes[1] === 0x4b && bytes[2] === 3)) {
        let entries;
        try {
          entries = fflate.unzipSync(bytes);
        } catch (e) {
          $('open-report').textContent = path + ' is not a zip that can be read: ' + e.message;
          return;
        }
        for (const [name, data] of Object.entries(entries)) if (!name.endsWith('/')) files.set(name, data);
      } else {
        files.set(path, bytes);
      }
    }
    const base = (name) => name.replace(/^.*\//, '');
    const replacing = () => !unkept ||
        confirm('Open these files in place of your work here? Changes not downloaded as sources are lost.');
    const root = sourcesRoot(files);
    if (root !== null) {
      const found = sourcesAsBuildTakesThem(files, root);
      if (typeof found === 'string') {
        $('open-report').textContent = 'The sources could not be opened: ' + found;
        return;
      }
      if (replacing()) startFrom(found, {});
      return;
    }
    // A pack from a DOS disk names its files in capitals: the tool finds
    // each name in any spelling, so the names stay as they came.
    const pack = new Map();
    for (const [name, bytes] of files) {
      if (kPackFiles.some((k) => k.toLowerCase() === base(name).toLowerCase())) pack.set(base(name), bytes);
    }
    if (replacing()) extract(pack, 'The pack');
  }
  // A dropped folder's files, with their paths.
  async function dropped(items) {
    const out = [];
    const walk = async (entry, path) => {
      if (entry.isFile) {
        out.push({path: path + entry.name, file: await new Promise((ok, fail) => entry.file(ok, fail))});
      } else if (entry.isDirectory) {
        const reader = entry.createReader();
        for (;;) {
          const batch = await new Promise((ok, fail) => reader.readEntries(ok, fail));
          if (!batch.length) break;
          for (const child of batch) await walk(child, path + entry.name + '/');
        }
      }
    };
    for (const item of [...items]) {
      const entry = item.webkitGetAsEntry && item.webkitGetAsEntry();
      const file = entry ? null : item.getAsFile();
      if (entry) await walk(entry, ''); else if (file) out.push({path: file.name, file: file});
    }
    return out;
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
    if (!confirm('Start over from the default disk? Your changes here are lost.')) return;
    await saving;
    await stored((s) => s.delete('sources'));
    extract(await defaultPack(), 'The default pack');
  };

  // ---- Taking it away -----------------------------------------------------------------------
  function hand(name, bytes, type) {
    if (testing) {
      maker.downloads.push([name, bytes]);
      return;
    }
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], {type: type}));
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }
  function zip(files) {
    const entries = {};
    for (const [name, bytes] of files) entries[name] = [bytes, {mtime: kZipTime}];
    return fflate.zipSync(entries, {level: 9, mtime: kZipTime});
  }
  // The downloads take the sources as they stand, checked again if a pause is pending.
  function readyToTake() {
    if (pauseTimer) checkNow();
    return maker.errors === 0 && built;
  }
  let diskPage = null;
  $('get-disk').onclick = async () => {
    if (!readyToTake()) return;
    $('take-note').textContent = 'Making the disk\u2026';
    try {
      if (!diskPage) {
        const response = await fetch('quillrow-disk.html');
        if (!response.ok) throw new Error('quillrow-disk.html: ' + response.status);
        diskPage = new Uint8Array(await response.arrayBuffer());
      }
    } catch (e) {
      $('take-note').textContent = 'The disk\u2019s page could not be fetched: ' + e.message;
      return;
    }
    tool.FS.writeFile('/quillrow-disk.html', diskPage);
    try { tool.FS.unlink('/disk.html'); } catch (e) { /* none yet */ }
    const result = run(['publish', '/out', '/disk.html', '--page', '/quillrow-disk.html']);
    if (result.code !== 0) {
      $('take-note').textContent = result.lines.join('\n');
      return;
    }
    hand('quillrow-disk.html', tool.FS.readFile('/disk.html'), 'text/html');
    $('take-note').textContent = '';
  };
  $('get-pack').onclick = () => {
    if (readyToTake()) hand('quillrow-pack.zip', zip(readTree('/out')), 'application/zip');
  };
  $('get-sources').onclick = () => {
    if (!readyToTake()) return;
    const files = new Map();
    for (const name of kSourceFiles) if (sources.has(name)) files.set(name, sources.get(name));
    hand('quillrow-sources.zip', zip(files), 'application/zip');
    unkept = false;
    save();
  };

  // ---- Start -----------------------------------------------------------------------------------
  // The site's offline copy holds this page and its pack tool too.
  if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
    navigator.serviceWorker.addEventListener('message', (e) => {
      if (e.data === 'maker-kept') maker.offline = true;
      else console.warn('quillrow maker: offline copy: ' + e.data);
    });
    navigator.serviceWorker.register('sw.js')
        .then(() => navigator.serviceWorker.ready)
        .then((registration) => registration.active.postMessage('keep-maker'))
        .catch((e) => console.warn('quillrow maker: offline copy: ' + e));
  }
  makeEditors();
  setDownloads(false);
  (async () => {
    $('result').textContent = 'Loading the pack tool\u2026';
    const print = (text) => toolLines.push(text);
    tool = await QuillrowMake({noInitialRun: true, print: print, printErr: print});
    let work = null;
    try {
      work = await stored((s) => s.get('sources'));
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
})();
