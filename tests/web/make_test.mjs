// The maker page in headless Chromium, served on 127.0.0.1. Run by
// make_test.sh, which makes the native reference files first.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {launchChromium, serveSite} from './site_server.mjs';

const require = createRequire(import.meta.url);  // the site's fflate

const arg = (name) => process.argv[process.argv.indexOf('--' + name) + 1];
const site = arg('site'), work = arg('work'), tool = arg('tool'), snap = Number(arg('snap'));
const kSpeed = 10;  // the preview's pace, times real time

let passed = 0, failed = 0;
function check(ok, what, detail = '') {
  if (ok) passed++; else failed++;
  console.log((ok ? 'ok     ' : 'FAILED ') + what + (ok || !detail ? '' : ': ' + detail));
}

const kReviews = [...Array(10).keys()].map((n) => 'reviews/' + String(n + 1).padStart(2, '0') + '.txt');
const kSources = ['title.png', 'music.mod', ...kReviews];
const read = (...parts) => fs.readFileSync(path.join(...parts));
const readText = (...parts) => read(...parts).toString('utf8');
const same = (a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0;
// A directory's files, name -> bytes, with the subdirectories' files as "dir/name".
function readDir(dir, prefix = '', out = new Map()) {
  if (!fs.existsSync(dir)) return out;  // nothing written
  for (const name of fs.readdirSync(dir).sort()) {
    const full = path.join(dir, name);
    if (fs.statSync(full).isDirectory()) readDir(full, prefix + name + '/', out);
    else out.set(prefix + name, fs.readFileSync(full));
  }
  return out;
}
function writeDir(dir, files) {
  fs.rmSync(dir, {recursive: true, force: true});
  for (const [name, bytes] of files) {
    fs.mkdirSync(path.dirname(path.join(dir, name)), {recursive: true});
    fs.writeFileSync(path.join(dir, name), bytes);
  }
}
// Two directories' files: '' when equal, else what differs.
function compareFiles(want, got) {
  const names = [...new Set([...want.keys(), ...got.keys()])];
  const differ = names.filter((n) => !want.has(n) || !got.has(n) || !same(want.get(n), got.get(n)));
  return differ.join(' ');
}
// The native build of a sources directory: its exit code and report lines.
function nativeBuild(src, out) {
  const run = spawnSync(tool, ['build', src, out], {encoding: 'utf8'});
  return {code: run.status, lines: (run.stdout + run.stderr).split('\n').filter(Boolean)};
}
// A zip's files, read by unzip where it is installed, else by the site's fflate.
function unzipped(bytes, name) {
  const file = path.join(work, name + '.zip'), dir = path.join(work, name);
  fs.writeFileSync(file, bytes);
  fs.rmSync(dir, {recursive: true, force: true});
  if (spawnSync('unzip', ['-v'], {stdio: 'ignore'}).status === 0) {
    spawnSync('unzip', ['-q', file, '-d', dir], {stdio: 'inherit'});
    return readDir(dir);
  }
  const fflate = require(path.join(site, 'fflate.js'));
  return new Map(Object.entries(fflate.unzipSync(bytes)).filter(([n]) => !n.endsWith('/')));
}

// The test's hooks, set before the page runs (no address turns them on):
// the downloads kept in quillrowMakerTest.downloads, and in the preview's
// frame, the disk page asked to keep its snaps.
const hooks = (snap) => {
  if (window.parent !== window && /[?&]embed=1/.test(location.search)) {
    window.quillrowTest = {samples: true, snaps: [snap]};
    return;
  }
  window.quillrowMakerTest = {downloads: [], download(name, bytes) { this.downloads.push([name, bytes]); }};
};
const makerPage = async () => {
  const p = await browser.newPage();
  await p.evaluateOnNewDocument(hooks, snap);
  return p;
};
// The native program's menu over a pack: the selector moved down three
// times, snapped at frame 420 (the pack is copied: a run writes beside it).
const quillrow = path.join(path.dirname(tool), 'quillrow');
function menuSnap(pack, name) {
  const copy = path.join(work, name + '-run'), snaps = path.join(work, name + '-snaps');
  fs.rmSync(copy, {recursive: true, force: true});
  fs.cpSync(pack, copy, {recursive: true});
  spawnSync(quillrow, ['--headless', '--pack', copy, '--keys', 'y @300 down down down', '--snap', '420',
                       '--snap-dir', snaps, '--max-frames', '430'], {stdio: 'ignore'});
  const file = path.join(snaps, 'frame-000420.png');
  return fs.existsSync(file) ? fs.readFileSync(file) : null;
}
// A file for a file input, made here.
const writeWork = (name, bytes) => {
  fs.writeFileSync(path.join(work, name), bytes);
  return path.join(work, name);
};
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const served = await serveSite(site);
const address = served.base + '/make.html?speed=' + kSpeed;
const browser = await launchChromium();
const consoleErrors = [];
try {
  const page = await makerPage();
  page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
  page.on('pageerror', (e) => consoleErrors.push(String(e)));
  // Questions are answered yes, unless a check says otherwise; a question
  // that asks for a text is given `answerText`.
  const dialogs = [];
  let answerYes = true, answerText = '';
  page.on('dialog', (d) => {
    dialogs.push(d.message());
    return answerYes ? d.accept(d.type() === 'prompt' ? answerText : undefined) : d.dismiss();
  });
  await page.setViewport({width: 1280, height: 800});
  const ready = () => page.waitForFunction(() => window.quillrowMaker && quillrowMaker.ready,
                                           {timeout: 60000});
  // The page's sources as they stand, name -> bytes.
  const pageSources = async () => new Map((await page.evaluate((names) => names.map((n) => {
    const bytes = quillrowMaker.source(n);
    return [n, bytes ? Array.from(bytes) : null];
  }), kSources)).filter(([, b]) => b).map(([n, b]) => [n, Buffer.from(b)]));
  // After an edit: the pause, the tool's run, and the work kept.
  const checked = async (checksBefore) => {
    await page.waitForFunction((n) => quillrowMaker.checks > n && !quillrowMaker.pending(), {timeout: 20000},
                               checksBefore);
    await page.waitForFunction(() => quillrowMaker.saves > 0, {timeout: 10000});
  };
  const checks = () => page.evaluate(() => quillrowMaker.checks);
  // Sets a review's body as a paste would, or a rating field as typing does.
  const setBody = (n, text) => page.evaluate((n, text) => {
    const body = document.getElementById('body-' + n);
    body.value = text;
    body.dispatchEvent(new Event('input', {bubbles: true}));
  }, n, text);
  const typeRating = async (n, name, value) => {
    await page.select('#review-choice', String(n - 1));
    const field = '#review-' + n + ' input[data-rating=' + name + ']';
    await page.click(field, {clickCount: 3});
    await page.keyboard.press('Backspace');
    await page.type(field, String(value));
  };
  const bodyOf = (text) => text.slice(text.indexOf('\n---\n') + 5);
  const defaults = readDir(path.join(work, 'default'));
  const edited = readDir(path.join(work, 'edited'));
  const sameReviews = async (want) => {
    const got = await pageSources();
    const bodies = await page.evaluate(() => [...document.querySelectorAll('textarea.body')]
        .map((t) => t.value));
    return kReviews.filter((name, n) => !got.has(name) || !same(got.get(name), want.get(name)) ||
                                       bodies[n] !== bodyOf(want.get(name).toString('utf8')));
  };

  // ---- The default pack's sources ---------------------------------------------------
  await page.goto(address);
  await ready();
  let differ = await sameReviews(defaults);
  check(differ.length === 0, 'the page opens with the sources native extract gives of the default pack',
        differ.join(' '));

  // ---- An edit, previewed -----------------------------------------------------------------
  // The edit in the page: the body pasted, the rating typed; then the
  // preview's first page of review 1 against the native program's.
  let before = await checks();
  const previews = await page.evaluate(() => quillrowMaker.previews);
  await setBody(1, bodyOf(edited.get('reviews/01.txt').toString('utf8')));
  await typeRating(1, 'graphics', 99);
  await checked(before);
  differ = await sameReviews(edited);
  check(differ.length === 0, 'the edited fields give the edited review source', differ.join(' '));
  const snapOk = await page.waitForFunction((p, snap) => {
    const m = quillrowMaker;
    const q = m.previews > p && m.packsSent === m.previews && m.preview().quillrow;
    return q && q.snaps[snap];
  }, {timeout: 60000}, previews, snap).then(() => true, () => false);
  const snapDiffer = !snapOk ? -1 : await page.evaluate(async (snap, png) => {
    const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob(png), (c) => c.charCodeAt(0))]),
                                           {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
    const c = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    c.drawImage(bitmap, 0, 0);
    const want = c.getImageData(0, 0, bitmap.width, bitmap.height);
    const got = quillrowMaker.preview().quillrow.snaps[snap];
    if (got.width !== want.width || got.height !== want.height) return -1;
    let differ = 0;
    for (let i = 0; i < want.data.length; i += 4)
      if (want.data[i] !== got.data[i] || want.data[i + 1] !== got.data[i + 1] ||
          want.data[i + 2] !== got.data[i + 2]) differ++;
    return differ;
  }, snap, read(work, 'snaps', 'frame-' + String(snap).padStart(6, '0') + '.png').toString('base64'));
  check(snapDiffer === 0, 'the preview restarts on the edit and shows review 1 as the native program ' +
        'shows the native build (frame ' + snap + ')',
        snapOk ? snapDiffer + ' pixels differ' : 'no snap from a preview of the new pack');

  // ---- The preview follows the cursor ---------------------------------------------------------
  // A line typed at the end of review 1: after the pause the preview opens
  // the review at its fourth page, the one holding the cursor, as the native
  // program shows it there, reached with no waits up to that frame.
  {
    const previewsBefore = await page.evaluate(() => quillrowMaker.previews);
    before = await checks();
    await page.click('#body-1');
    await page.keyboard.down('Control');
    await page.keyboard.press('End');
    await page.keyboard.up('Control');
    await page.keyboard.type('|The very end.');
    await checked(before);
    const shown = await page.waitForFunction((p) => {
      const m = quillrowMaker;
      const q = m.previews > p && m.packsSent === m.previews && m.preview().quillrow;
      return q && q.lastFrame >= m.previewFrame;
    }, {timeout: 60000}, previewsBefore).then(() => true, () => false);
    const seen = !shown ? {differ: -1} : await page.evaluate(async (png) => {
      const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob(png), (c) => c.charCodeAt(0))]),
                                             {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
      const c = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
      c.drawImage(bitmap, 0, 0);
      const want = c.getImageData(0, 0, bitmap.width, bitmap.height);
      const screen = quillrowMaker.preview().document.getElementById('screen');
      const got = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height);
      if (got.width !== want.width || got.height !== want.height) return {differ: -2};
      let differ = 0;
      for (let i = 0; i < want.data.length; i += 4)
        if (want.data[i] !== got.data[i] || want.data[i + 1] !== got.data[i + 1] ||
            want.data[i + 2] !== got.data[i + 2]) differ++;
      return {differ, address: quillrowMaker.preview().location.search};
    }, read(work, 'end-snaps', 'frame-001100.png').toString('base64'));
    check(seen.differ === 0 && /&fast=\d+/.test(seen.address),
          'after a pause the preview shows the review at the page holding the cursor, as the native program ' +
          'shows that page, run to it with no waits', JSON.stringify(seen));
    before = await checks();
    await setBody(1, bodyOf(edited.get('reviews/01.txt').toString('utf8')));
    await checked(before);
  }

  // ---- The downloads --------------------------------------------------------------------------
  const download = async (id) => {
    const count = await page.evaluate(() => quillrowMakerTest.downloads.length);
    await page.$eval('#' + id, (button) => button.click());
    await page.waitForFunction((n) => quillrowMakerTest.downloads.length > n, {timeout: 20000}, count);
    const [name, bytes] = await page.evaluate(() => {
      const [name, bytes] = quillrowMakerTest.downloads.at(-1);
      return [name, Array.from(bytes)];
    });
    return {name, bytes: Buffer.from(bytes)};
  };
  const nativePack = readDir(path.join(work, 'edited-pack'));
  const disk = await download('get-disk');
  check(disk.name.endsWith('.html') && same(disk.bytes, read(work, 'edited-disk.html')),
        'the one-file disk equals native publish of the native build, byte for byte',
        disk.name + ', ' + disk.bytes.length + ' bytes');
  const packZip = await download('get-pack');
  differ = compareFiles(nativePack, unzipped(packZip.bytes, 'pack'));
  const again = await download('get-pack');
  check(packZip.name.endsWith('.zip') && differ === '' && same(packZip.bytes, again.bytes),
        'the pack zip holds the native build\'s files, and the same pack gives the same zip', differ);
  const sourcesZip = await download('get-sources');
  const fromZip = unzipped(sourcesZip.bytes, 'sources');
  writeDir(path.join(work, 'sources-unzipped'), fromZip);
  const rebuilt = nativeBuild(path.join(work, 'sources-unzipped'), path.join(work, 'sources-pack'));
  differ = rebuilt.code === 0 ? compareFiles(nativePack, readDir(path.join(work, 'sources-pack')))
                              : 'build failed';
  check(sourcesZip.name.endsWith('.zip') && compareFiles(edited, fromZip) === '' && differ === '',
        'the sources zip holds the edited sources, and their native build is the same pack byte for byte',
        differ + ' ' + compareFiles(edited, fromZip));

  // ---- A reload keeps the work ------------------------------------------------------------------
  await page.reload();
  await ready();
  differ = await sameReviews(edited);
  check(differ.length === 0, 'a reload keeps the edit', differ.join(' '));

  // ---- Errors at their lines ---------------------------------------------------------------------
  // Review 3 gets a line wider than the screen, review 2 a rating past 255;
  // the page shows the native build's messages on the same sources, marks
  // the line and the field, and offers no download.
  const wide = '|' + 'x'.repeat(45);
  const third = bodyOf(edited.get('reviews/03.txt').toString('utf8')).split('\n');
  third.splice(2, 0, wide);
  before = await checks();
  await setBody(3, third.join('\n'));
  await typeRating(2, 'sound', 300);
  await checked(before);
  writeDir(path.join(work, 'broken'), await pageSources());
  const native = nativeBuild(path.join(work, 'broken'), path.join(work, 'broken-pack'));
  const nativeErrors = native.lines.filter((l) => l.startsWith('error:'));
  const pageErrors = await page.evaluate(() => quillrowMaker.lines.filter((l) => l.startsWith('error:')));
  const wideLine = Number((/^error: "reviews\/03\.txt": line (\d+)/m.exec(nativeErrors.join('\n')) || [])[1]);
  const soundLine = nativeErrors.some((l) => l.startsWith('error: "reviews/02.txt": line 3: sound'));
  check(native.code !== 0 && nativeErrors.length === 2 && wideLine > 0 && soundLine &&
            pageErrors.join('\n') === nativeErrors.join('\n'),
        'the page reports the native build\'s errors',
        pageErrors.join(' | ') + ' natively ' + nativeErrors.join(' | '));
  await page.select('#review-choice', '2');
  const marks = await page.evaluate((line) => {
    const review = document.getElementById('review-3');
    const rows = [...review.querySelectorAll('.gutter div')];
    const bad = rows.filter((r) => r.classList.contains('bad')).map((r) => r.textContent);
    const marked = rows.find((r) => r.textContent === String(line));
    return {bad, shown: !!(marked && marked.offsetParent),
            invalid: document.getElementById('body-3').getAttribute('aria-invalid'),
            message: review.querySelector('.messages').textContent,
            sound: document.querySelector('#review-2 input[data-rating=sound]').getAttribute('aria-invalid'),
            others: [...document.querySelectorAll('#review-2 input.rating')]
                .filter((i) => i.getAttribute('aria-invalid') === 'true').length,
            downloads: ['get-disk', 'get-pack', 'get-sources']
                .map((id) => document.getElementById(id).disabled)};
  }, wideLine);
  check(marks.bad.join() === String(wideLine) && marks.shown && marks.invalid === 'true' &&
            marks.message.includes('Line ' + wideLine + ' is 45') && marks.sound === 'true' &&
            marks.others === 1,
        'the wide line is marked at its line in review 3\'s editor and the rating in review 2\'s field',
        JSON.stringify(marks));
  check(marks.downloads.join() === 'true,true,false',
        'while there are errors the disk and the pack are not offered, and the sources are',
        JSON.stringify(marks.downloads));
  before = await checks();
  await setBody(3, bodyOf(edited.get('reviews/03.txt').toString('utf8')));
  await typeRating(2, 'sound', 88);
  await checked(before);
  check(await page.evaluate(() => quillrowMaker.errors === 0 &&
                                  !document.getElementById('get-pack').disabled),
        'mended, the downloads are offered again');

  // ---- Pages in the running counts ----------------------------------------------------------------
  // The viewer shows 17 lines a page and pages on while lines lie past the
  // page: the count beside the review says how many pages it fills.
  {
    const counts = [];
    for (const lines of [17, 18, 35]) {
      before = await checks();
      await setBody(3, [...Array(lines).keys()].map((k) => '|line ' + (k + 1)).join('\n'));
      await checked(before);
      counts.push(await page.evaluate(() => document.querySelector('#review-3 .counts').textContent));
    }
    check(/^17 of 100 lines once wrapped, 1 page of 17; [\d,]+ of 10,000 bytes$/.test(counts[0]) &&
              counts[1].startsWith('18 of 100 lines once wrapped, 2 pages of 17;') &&
              counts[2].startsWith('35 of 100 lines once wrapped, 3 pages of 17;'),
          'the running counts give the pages the viewer shows the review in', counts.join(' | '));
    before = await checks();
    await setBody(3, bodyOf(edited.get('reviews/03.txt').toString('utf8')));
    await checked(before);
  }

  // ---- Every character the disk cannot show, at its line ----------------------------------------------
  {
    // Three the code page lacks on three lines, and typographic ones it
    // changes: each error at its line, marked in the gutter; the changed
    // ones as notes; a rating over 100 a warning at its field.
    const body4 = await page.evaluate(() => document.getElementById('body-4').value);
    const lines = body4.split('\n');
    lines[3] += ' It costs 5\u20ac.';
    lines[5] += ' A snowman \u2603.';
    lines[8] += ' Tea \u2122.';
    lines[10] += ' \u201cQuoted\u201d \u2026';
    before = await checks();
    await setBody(4, lines.join('\n'));
    await checked(before);
    const seen = await page.evaluate(() => {
      const review = document.getElementById('review-4');
      return {bad: [...review.querySelectorAll('.gutter .bad')].map((r) => Number(r.textContent)),
              notes: [...review.querySelectorAll('.gutter .note')].map((r) => Number(r.textContent)),
              messages: [...review.querySelectorAll('.messages li')].map((li) => li.className + ' ' + li.textContent),
              errors: quillrowMaker.errors};
    });
    // The text mended, a rating of 150 (the check runs only on a pack built).
    const overall = await page.evaluate(() => document.querySelector('#review-4 input[data-rating=overall]').value);
    before = await checks();
    await setBody(4, body4);
    await typeRating(4, 'overall', 150);
    await checked(before);
    const rated = await page.evaluate(() => [
      document.querySelector('#review-4 input[data-rating=overall]').getAttribute('aria-invalid'),
      document.querySelector('#review-4 .messages').textContent]);
    const first = await page.evaluate(() => 7 + (new TextDecoder().decode(quillrowMaker.source('reviews/04.txt'))
        .split('\n---\n')[0].split('\n').filter((l) => l.startsWith('#')).length));
    const want = [3, 5, 8].map((k) => first + k);
    check(JSON.stringify(seen.bad) === JSON.stringify(want) && seen.errors === 3 &&
              seen.notes.join() === String(first + 10) &&
              seen.messages.some((m) => m.startsWith('error') && m.includes('Line ' + want[0]) && m.includes('EUR')) &&
              rated[0] === 'true' && /overall rating 150 is above 100/i.test(rated[1]),
          'three characters the disk lacks are errors at their three lines, a changed quote a note at its own, ' +
          'and a rating of 150 a warning at its field', JSON.stringify(seen) + ' ' + JSON.stringify(rated));
    before = await checks();
    await typeRating(4, 'overall', overall);
    await checked(before);
  }

  // ---- A photo as the title ---------------------------------------------------------------------
  // 1024 x 768, gradients and noise, a JPEG made by the browser's own encoder.
  const photo = await page.evaluate(async () => {
    const canvas = new OffscreenCanvas(1024, 768);
    const c = canvas.getContext('2d');
    const sky = c.createLinearGradient(0, 0, 1024, 768);
    sky.addColorStop(0, '#ff8030');
    sky.addColorStop(0.5, '#3050c0');
    sky.addColorStop(1, '#20a040');
    c.fillStyle = sky;
    c.fillRect(0, 0, 1024, 768);
    const image = c.getImageData(0, 0, 1024, 768);
    let seed = 12345;
    for (let i = 0; i < image.data.length; i += 4) {
      seed = (seed * 1103515245 + 12345) >>> 0;
      const noise = (seed >>> 24) - 128 >> 2;
      for (let k = 0; k < 3; k++) image.data[i + k] += noise;
    }
    c.putImageData(image, 0, 0);
    const bytes = new Uint8Array(await (await canvas.convertToBlob({type: 'image/jpeg'})).arrayBuffer());
    return btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join(''));
  });
  const photoFile = writeWork('photo.jpg', Buffer.from(photo, 'base64'));
  const titleNow = async () => (await pageSources()).get('title.png');
  {
    // A picture is offered beside the old one; "Keep the old one" keeps it.
    const was = await titleNow();
    await (await page.$('#title-file')).uploadFile(photoFile);
    await page.waitForSelector('#crop', {visible: true, timeout: 10000});
    await page.click('#crop-cancel');
    await pause(300);
    check(same(was, await titleNow()) && !await page.evaluate(() => quillrowMaker.pending()),
          '"Keep the old one" leaves the title as it was');
  }
  before = await checks();
  await (await page.$('#title-file')).uploadFile(photoFile);
  await page.waitForSelector('#crop', {visible: true, timeout: 10000});
  await page.click('#crop-accept');
  await checked(before);
  writeDir(path.join(work, 'photo-sources'), await pageSources());
  const photoBuild = nativeBuild(path.join(work, 'photo-sources'), path.join(work, 'photo-pack'));
  const titleTrouble = photoBuild.lines.filter((l) => /^(warning|error): "(intro|PAL|title\.png)"/.test(l));
  // The native program's menu over the photo title: the selector's strip and
  // its swing as over the default pack's title.
  const menuPhoto = menuSnap(path.join(work, 'photo-pack'), 'photo-menu');
  const menuDefault = menuSnap(path.join(path.dirname(tool), 'pack'), 'default-menu');
  const strip = !menuPhoto || !menuDefault ? 'no snap' : await page.evaluate(async (a, b) => {
    const pixels = async (b64) => {
      const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))]),
                                             {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
      const c = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
      c.drawImage(bitmap, 0, 0);
      return {w: bitmap.width, h: bitmap.height, data: c.getImageData(0, 0, bitmap.width, bitmap.height).data};
    };
    const [p, d] = [await pixels(a), await pixels(b)];
    if (p.w !== d.w || p.h !== d.h) return 'sizes differ';
    // Columns 131..174 of the 320 the screen has, at the snap's scale: where
    // the strip's plain colour shows and where it does not (the selector, a
    // trail, the picture) must be the same. The quill's own colours follow
    // each title's palette.
    const sx = p.w / 320, sy = p.h / 200;
    const strip = (s, x, y) => {
      const i = (y * s.w + x) * 4, j = (Math.floor(199 * sy) * s.w + Math.floor(131 * sx)) * 4;
      return s.data[i] === s.data[j] && s.data[i + 1] === s.data[j + 1] && s.data[i + 2] === s.data[j + 2];
    };
    let differ = 0;
    for (let y = 0; y < p.h; y++) {
      for (let x = Math.floor(131 * sx); x < Math.ceil(175 * sx); x++) differ += strip(p, x, y) !== strip(d, x, y);
    }
    return differ;
  }, menuPhoto.toString('base64'), menuDefault.toString('base64'));
  check(photoBuild.code === 0 && titleTrouble.length === 0 && strip === 0,
        'a 1024x768 JPEG becomes a title that check passes with no picture warning, and the native ' +
        'menu\'s selector columns over it are the default pack\'s',
        titleTrouble.join(' | ') + ' strip: ' + strip);
  {
    // A name typed for review 3 is drawn on the title by the tool, warned about when too long.
    const was = await titleNow();
    before = await checks();
    await page.select('#review-choice', '2');
    await page.type('#review-3 .name', 'MOONLIGHT BAKERY');
    await checked(before);
    const renamed = !same(was, await titleNow());
    before = await checks();
    await page.type('#review-3 .name', ' AND THE VERY LONG NAME THAT NEVER FITS ITS BAR');
    await checked(before);
    const warned = await page.evaluate(() => document.getElementById('name-warnings').textContent);
    check(renamed && /Name 3 .*longer than its bar/.test(warned),
          'a name typed for the title redraws the title, and one longer than its bar is a warning', warned);
    before = await checks();
    await page.click('#review-3 .name', {clickCount: 3});
    await page.keyboard.press('Backspace');
    await page.type('#review-3 .name', 'MOONLIGHT BAKERY');
    await checked(before);
  }

  // ---- Big inputs refused by what they declare -----------------------------------------------------
  {
    // A PNG that says 20000 x 20000 (its header only), and a zip whose entry
    // says it unpacks to 1 GiB.
    const crc = (bytes) => {
      let c = ~0;
      for (const b of bytes) {
        c ^= b;
        for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
      }
      return ~c >>> 0;
    };
    const chunk = (type, data) => {
      const body = Buffer.concat([Buffer.from(type), data]);
      const out = Buffer.alloc(12 + data.length);
      out.writeUInt32BE(data.length, 0);
      body.copy(out, 4);
      out.writeUInt32BE(crc(body), 8 + data.length);
      return out;
    };
    const ihdr = Buffer.alloc(13);
    ihdr.writeUInt32BE(20000, 0);
    ihdr.writeUInt32BE(20000, 4);
    ihdr.set([8, 0, 0, 0, 0], 8);
    const bombPng = writeWork('bomb.png', Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10]),
        chunk('IHDR', ihdr), chunk('IDAT', Buffer.from(require('node:zlib').deflateSync(Buffer.alloc(20001)))),
        chunk('IEND', Buffer.alloc(0))]));
    const zipBytes = Buffer.from(require(path.join(site, 'fflate.js')).zipSync(
        {'reviews/01.txt': new Uint8Array(1000)}, {level: 0}));
    // The sizes in the local header (offset 22) and the central directory's (offset 24).
    zipBytes.writeUInt32LE(1 << 30, 22);
    zipBytes.writeUInt32LE(1 << 30, zipBytes.indexOf(Buffer.from([0x50, 0x4b, 1, 2])) + 24);
    const bombZip = writeWork('bomb.zip', zipBytes);
    const was = await titleNow();
    const reviewWas = await page.evaluate(() => document.getElementById('body-1').value);
    let started = Date.now();
    await (await page.$('#title-file')).uploadFile(bombPng);
    const pictureSaid = await page.waitForFunction(() => /20000 x 20000/.test(
        document.getElementById('title-verdict').textContent), {timeout: 5000}).then(() => Date.now() - started,
        () => -1);
    started = Date.now();
    await (await page.$('#open-sources')).uploadFile(bombZip);
    const zipSaid = await page.waitForFunction(() => /not unpacked/.test(
        document.getElementById('open-report').textContent), {timeout: 5000}).then(() => Date.now() - started,
        () => -1);
    const kept = same(was, await titleNow()) &&
        reviewWas === await page.evaluate(() => document.getElementById('body-1').value) &&
        await page.evaluate(() => document.getElementById('crop').hidden);
    check(pictureSaid >= 0 && pictureSaid < 2000 && zipSaid >= 0 && zipSaid < 2000 && kept,
          'a pixel bomb and a zip bomb are refused by their headers within 2 s, and the work stays',
          'picture ' + pictureSaid + ' ms, zip ' + zipSaid + ' ms, kept ' + kept);
  }

  // ---- Start over -----------------------------------------------------------------------------------
  await page.click('#start-over');
  await page.waitForFunction(() => quillrowMaker.source('reviews/01.txt') &&
      !new TextDecoder().decode(quillrowMaker.source('reviews/01.txt')).includes('DELUXE'), {timeout: 20000});
  await page.waitForFunction(() => !quillrowMaker.pending(), {timeout: 20000});
  await page.reload();
  await ready();
  differ = await sameReviews(defaults);
  const titleBack = same((await pageSources()).get('title.png'), defaults.get('title.png'));
  const labelsOff = !(await page.evaluate(() => document.getElementById('labels').checked));
  check(differ.length === 0 && titleBack && labelsOff,
        '"Start over" returns to the default pack, and a reload stays there', differ.join(' '));

  // ---- Music refused, music replaced and undone -------------------------------------------------
  {
    // Junk, a module the player refuses, and 30 MB: none replaces the music in place.
    const music = () => pageSources().then((m) => m.get('music.mod'));
    const was = await music();
    const refusal = nativeBuild(path.join(work, 'edited'), path.join(work, 'edited-pack-again')).code === 0 &&
        (() => {
          const dir = path.join(work, 'refused-sources');
          fs.rmSync(dir, {recursive: true, force: true});
          fs.cpSync(path.join(work, 'edited'), dir, {recursive: true});
          fs.copyFileSync(path.join(work, 'refused.mod'), path.join(dir, 'music.mod'));
          return nativeBuild(dir, path.join(work, 'refused-pack')).lines.find((l) => l.startsWith('error: "music'));
        })();
    const cases = [['refused.mod', null], ['junk.mod', Buffer.from('not a module at all')],
                   ['huge.mod', Buffer.alloc(30 << 20, 7)]];
    const verdicts = [];
    for (const [name, bytes] of cases) {
      const file = bytes ? writeWork(name, bytes) : path.join(work, name);
      await page.evaluate(() => { document.getElementById('music-verdict').textContent = ''; });
      await (await page.$('#music-file')).uploadFile(file);
      await page.waitForFunction(() => document.getElementById('music-verdict').textContent, {timeout: 10000});
      verdicts.push(await page.evaluate(() => document.getElementById('music-verdict').textContent));
    }
    const downloads = await page.evaluate(() => !document.getElementById('get-disk').disabled);
    check(same(was, await music()) && verdicts[0].includes(refusal) &&
              verdicts.every((v) => /stays as it was/.test(v)) && downloads,
          'a module refused (by the player, as junk, for its size) keeps the music in place, says why, and ' +
          'the downloads stay', verdicts.join(' | '));
    // A module taken, then "Undo".
    const other = writeWork('other.mod', fs.readFileSync(path.join(work, 'default', 'music.mod')).subarray(0));
    const modified = Buffer.from(fs.readFileSync(other));
    modified.write('Another tune', 0, 'latin1');  // the module's name: the same music otherwise
    fs.writeFileSync(other, modified);
    before = await checks();
    await (await page.$('#music-file')).uploadFile(other);
    await checked(before);
    const taken = same(await music(), modified);
    before = await checks();
    await page.click('#undo');
    await checked(before);
    check(taken && same(await music(), was), 'a module accepted replaces the music, and "Undo" brings the old back');
  }

  // ---- Another pack, and sources from a zip ------------------------------------------------------
  // As built, and as a DOS disk names them, in capitals.
  const capitals = path.join(work, 'edited-pack-capitals');
  fs.mkdirSync(capitals, {recursive: true});
  for (const n of fs.readdirSync(path.join(work, 'edited-pack'))) {
    fs.copyFileSync(path.join(work, 'edited-pack', n), path.join(capitals, n.toUpperCase()));
  }
  const opened = readDir(path.join(work, 'edited-extracted'));
  for (const dir of ['edited-pack', 'edited-pack-capitals']) {
    const packFiles = fs.readdirSync(path.join(work, dir)).map((n) => path.join(work, dir, n));
    before = await checks();
    await page.click('#start-over');
    await checked(before);  // the default pack, before the pack goes in
    before = await checks();
    await (await page.$('#open-pack')).uploadFile(...packFiles);
    await checked(before);
    differ = compareFiles(opened, await pageSources());
    check(differ === '' && await page.evaluate(() => quillrowMaker.errors === 0),
          '"Open a pack" with a pack\'s files (' + dir + ') gives the sources native extract gives of it', differ);
  }
  {
    // A one-file disk opens again: its pack taken back out, as extract gives
    // it; a page that is no disk is refused and the work stays.
    before = await checks();
    await page.click('#start-over');
    await checked(before);
    const plainHtml = writeWork('not-a-disk.html', '<!doctype html><p>Hello</p>');
    await page.evaluate(() => { document.getElementById('open-report').textContent = ''; });
    await (await page.$('#open-pack')).uploadFile(plainHtml);
    await page.waitForFunction(() => document.getElementById('open-report').textContent, {timeout: 5000});
    const refusedPage = await page.evaluate(() => document.getElementById('open-report').textContent);
    const stayed = compareFiles(defaults, await pageSources()) === '';
    before = await checks();
    await (await page.$('#open-pack')).uploadFile(path.join(work, 'edited-disk.html'));
    await checked(before);
    differ = compareFiles(opened, await pageSources());
    check(/not a one-file disk/.test(refusedPage) && stayed && differ === '',
          '"Open a pack" takes a one-file disk\'s pack back out, and refuses a page that is no disk',
          refusedPage + ' ' + differ);
  }
  before = await checks();
  await page.click('#start-over');
  await checked(before);
  before = await checks();
  await (await page.$('#open-sources')).uploadFile(path.join(work, 'sources.zip'));
  await checked(before);
  differ = compareFiles(edited, await pageSources());
  check(differ === '', '"Open sources" with the downloaded zip gives its sources back', differ);

  // The default pack's own sources, as a maker keeps them in a folder: a
  // score for the music, reviews under their names, a labels list beside.
  const repoPack = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../pack');
  const fflate = require(path.join(site, 'fflate.js'));
  const folder = {};
  for (const [name, bytes] of readDir(repoPack)) folder['my-disk/' + name] = new Uint8Array(bytes);
  fs.writeFileSync(path.join(work, 'my-disk.zip'), fflate.zipSync(folder, {mtime: new Date(2000, 0, 1)}));
  before = await checks();
  await (await page.$('#open-sources')).uploadFile(path.join(work, 'my-disk.zip'));
  await checked(before);
  writeDir(path.join(work, 'my-disk-opened'), await pageSources());
  const fromFolder = nativeBuild(repoPack, path.join(work, 'my-disk-native')).code;
  const fromPage = nativeBuild(path.join(work, 'my-disk-opened'), path.join(work, 'my-disk-page')).code;
  differ = compareFiles(readDir(path.join(work, 'my-disk-native')), readDir(path.join(work, 'my-disk-page')));
  check(fromFolder === 0 && fromPage === 0 && differ === '' &&
            await page.evaluate(() => quillrowMaker.errors === 0),
        '"Open sources" with a folder in build\'s other forms (a score, named reviews) builds the same pack',
        differ);

  // Sources a build cannot choose from are refused with build's own reason,
  // and the work stays as it was.
  {
    const cases = [
      ['two pictures and no title.png', (f) => { f['x/a.png'] = f['x/title.png']; f['x/b.png'] = f['x/title.png'];
                                                  delete f['x/title.png']; },
       'several .png files and no title.png'],
      ['nine reviews', (f) => { delete f['x/reviews/05-sector-nine.txt']; }, 'holds 9 .txt files'],
    ];
    for (const [what, change, says] of cases) {
      const files = {};
      for (const [name, bytes] of readDir(repoPack)) files['x/' + name] = new Uint8Array(bytes);
      change(files);
      fs.writeFileSync(path.join(work, 'unchoosable.zip'), fflate.zipSync(files, {mtime: new Date(2000, 0, 1)}));
      const kept = await pageSources();
      await page.evaluate(() => { document.getElementById('open-report').textContent = ''; });
      await (await page.$('#open-sources')).uploadFile(path.join(work, 'unchoosable.zip'));
      await page.waitForFunction(() => document.getElementById('open-report').textContent, {timeout: 5000});
      const report = await page.evaluate(() => document.getElementById('open-report').textContent);
      check(report.includes(says) && compareFiles(kept, await pageSources()) === '',
            'sources with ' + what + ' are refused with build\'s reason, the work kept', report);
    }
  }

  // ---- Opening over work not yet downloaded asks first ----------------------------------------------
  {
    const body = await page.evaluate(() => document.getElementById('body-1').value);
    before = await checks();
    await setBody(1, body + '\nA line added and not downloaded.');
    await checked(before);
    await pause(300);
    await page.reload();  // what is not downloaded is remembered over a reload
    await ready();
    const asked = dialogs.length;
    answerYes = false;
    await (await page.$('#open-sources')).uploadFile(path.join(work, 'sources.zip'));
    await new Promise((resolve) => setTimeout(resolve, 1000));  // the files read, the question asked
    answerYes = true;
    const kept = await page.evaluate(() => document.getElementById('body-1').value.includes('not downloaded'));
    check(dialogs.length === asked + 1 && kept,
          'opening sources over work not downloaded asks first, also after a reload, and "no" keeps the work',
          dialogs.slice(asked).join());
  }

  // ---- What a user sees follow an edit ------------------------------------------------------------
  {
    // A zip of sources whose entries are not in name order: each review goes
    // to its menu slot by name.
    const reversed = {};
    for (const name of [...edited.keys()].sort().reverse()) reversed['mine/' + name] = new Uint8Array(edited.get(name));
    fs.writeFileSync(path.join(work, 'reversed.zip'), fflate.zipSync(reversed, {mtime: new Date(2000, 0, 1)}));
    before = await checks();
    await (await page.$('#open-sources')).uploadFile(path.join(work, 'reversed.zip'));
    await checked(before);
    check(compareFiles(edited, await pageSources()) === '',
          'sources from a zip in reverse name order put each review in its slot by name',
          compareFiles(edited, await pageSources()));
    // No stray "^" in the names the editor and the title show.
    const shown = await page.evaluate(() => [...document.querySelectorAll('#review-choice option, .review-heading')]
        .map((e) => e.textContent));
    check(shown.length === 20 && !shown.some((t) => t.includes('^')) && shown[0] === '1. TURNIP TYCOON DELUXE',
          'the review names in the editor have no "^"', shown.slice(0, 2).join(' | '));
    // With the names on the title, a new heading in a review renames it there.
    if (!await page.evaluate(() => document.getElementById('labels').checked)) {
      before = await checks();
      await page.click('#labels');
      await checked(before);
    }
    const titleBefore = (await pageSources()).get('title.png');
    before = await checks();
    const body5 = await page.evaluate(() => document.getElementById('body-5').value);
    await setBody(5, body5.replace(/^\^.*$/m, '^SECTOR TEN'));
    await checked(before);
    check(!same(titleBefore, (await pageSources()).get('title.png')),
          'a review renamed by its heading is renamed on the title picture');
    // A rating 40 -> 45 keeps every file's size, and still reaches the preview.
    const previewsBefore = await page.evaluate(() => quillrowMaker.previews);
    const rating = await page.evaluate(() => document.querySelector('#review-1 input[data-rating=overall]').value);
    before = await checks();
    await typeRating(1, 'overall', rating === '45' ? 46 : 45);
    await checked(before);
    check(await page.evaluate(() => quillrowMaker.previews) > previewsBefore,
          'an edit that keeps every file\'s size still restarts the preview');
    // Review 2 moved down: its text, ratings and name take slot 3, and 3's slot 2.
    {
      const fields = (n) => page.evaluate((n) => [document.getElementById('body-' + n).value,
          [...document.querySelectorAll('#review-' + n + ' input.rating')].map((i) => i.value).join(),
          document.querySelector('#review-' + n + ' .name').value], n);
      await page.select('#review-choice', '1');
      await page.type('#review-2 .name', 'Second Game');
      const [two, three] = [await fields(2), await fields(3)];
      before = await checks();
      await page.click('#review-2 .move-down');
      await checked(before);
      const [newTwo, newThree] = [await fields(2), await fields(3)];
      const shown = await page.evaluate(() => document.getElementById('review-choice').value);
      check(JSON.stringify(newThree) === JSON.stringify(two) && JSON.stringify(newTwo) === JSON.stringify(three) &&
                shown === '2',
            'a review moved down takes its text, ratings and name to the next slot, and stays in view',
            JSON.stringify([newTwo[2], newThree[2], shown]));
      before = await checks();
      await page.click('#review-3 .move-up');
      await checked(before);
    }
    // Long source lines wrap in the 39 columns of the text area, and each
    // line's number stands as tall as its rows: the gutter as tall as the text.
    {
      const body7 = await page.evaluate(() => document.getElementById('body-7').value);
      await page.select('#review-choice', '6');
      const fit = await page.evaluate(() => {
        const body = document.getElementById('body-7');
        body.value = body.value.split('\n').map((l, k) => k % 3 === 2 ? l + ' ' +
            'and a sentence that runs on '.repeat(k % 5 + 1) + 'x'.repeat(k % 7 * 12) : l).join('\n');
        body.dispatchEvent(new Event('input', {bubbles: true}));
        const gutter = document.querySelector('#review-7 .gutter');
        return [gutter.scrollHeight, body.scrollHeight, body.scrollWidth <= body.clientWidth];
      });
      check(Math.abs(fit[0] - fit[1]) <= 3 && fit[2], 'long lines wrap in the text area, each number as tall as its line\'s rows',
            JSON.stringify(fit));
      before = await checks();
      await setBody(7, body7);
      await checked(before);
    }
    // An accent typed as a combining mark is the disk's own accented letter.
    before = await checks();
    const body6 = await page.evaluate(() => document.getElementById('body-6').value);
    await setBody(6, body6 + '\nA cafe\u0301 at the end.');
    await checked(before);
    const source6 = (await pageSources()).get('reviews/06.txt').toString();
    check(source6.includes('A caf\u00e9 at the end.') && await page.evaluate(() => quillrowMaker.errors === 0),
          'an e with a combining accent goes to the tool as one letter, and the check takes it');
    // A download within 0.6 s of typing holds the last edit.
    const body1 = await page.evaluate(() => document.getElementById('body-1').value);
    await setBody(1, body1 + '\nThe very last edit.');
    const quick = unzipped((await download('get-sources')).bytes, 'quick-sources');
    check((quick.get('reviews/01.txt') || '').toString().includes('The very last edit.'),
          'sources downloaded right after typing hold the last edit');
    // The same pack gives the same zip on another visit.
    await page.waitForFunction(() => !quillrowMaker.pending() && quillrowMaker.errors === 0, {timeout: 20000});
    const zipOnce = (await download('get-pack')).bytes;
    await pause(300);
    await page.reload();
    await ready();
    check(same(zipOnce, (await download('get-pack')).bytes), 'the same pack gives the same zip after a reload');
  }

  // ---- Typing: undo after a pause, and a reload right after the last key --------------------------
  {
    // The same keys in the maker's text area and in a plain one: Ctrl+Z after
    // a pause (past the check and the save) and Ctrl+Y do the same in both.
    const keys = async (p, field) => {
      await p.click(field);
      await p.keyboard.down('Control');
      await p.keyboard.press('End');
      await p.keyboard.up('Control');
      const was = await p.$eval(field, (t) => t.value);
      await p.keyboard.type(' Typed, then taken back.');
      await pause(1500);
      const chord = async (key) => {
        await p.keyboard.down('Control');
        await p.keyboard.press(key);
        await p.keyboard.up('Control');
        return (await p.$eval(field, (t) => t.value)).slice(was.length);
      };
      return [await chord('z'), await chord('y')];
    };
    await page.select('#review-choice', '1');
    const maker = await keys(page, '#body-2');
    const plainPage = await browser.newPage();
    await plainPage.setContent('<textarea id="t">' + 'Some text.\n'.repeat(5) + '</textarea>');
    const plain = await keys(plainPage, '#t');
    await plainPage.close();
    check(JSON.stringify(maker) === JSON.stringify(plain) && maker[1] === ' Typed, then taken back.',
          'Ctrl+Z after a pause and Ctrl+Y do in a review what they do in a plain text box',
          JSON.stringify(maker) + ' against ' + JSON.stringify(plain));
    await page.keyboard.type(' Kept over a reload.');
    await pause(200);
    await page.reload();
    await ready();
    const after = await page.evaluate(() => document.getElementById('body-2').value);
    check(after.endsWith('Kept over a reload.'), 'a reload 200 ms after the last key keeps what was typed',
          JSON.stringify(after.slice(-40)));
  }

  // ---- Names on the title travel with the sources -------------------------------------------------
  {
    if (!await page.evaluate(() => document.getElementById('labels').checked)) {
      before = await checks();
      await page.click('#labels');
      await checked(before);
    }
    before = await checks();
    await page.select('#review-choice', '3');
    await page.click('#review-4 .name', {clickCount: 3});
    await page.type('#review-4 .name', 'Knights of Krell');
    await checked(before);
    const zipped = unzipped((await download('get-sources')).bytes, 'named-sources');
    before = await checks();
    await page.click('#start-over');
    await checked(before);
    before = await checks();
    await (await page.$('#open-sources')).uploadFile(path.join(work, 'named-sources.zip'));
    await checked(before);
    await page.reload();
    await ready();
    const back = await page.evaluate(() => [document.getElementById('labels').checked,
                                            document.querySelector('#review-4 .name').value]);
    const labels = (zipped.get('labels.txt') || '').toString();
    check(labels.split('\n')[3] === 'Knights of Krell' && !labels.includes('^') && back[0] &&
              back[1] === 'Knights of Krell',
          'a name typed for the title goes into the sources as labels.txt and comes back as typed, over a reload',
          JSON.stringify(back) + ' ' + JSON.stringify(labels));
    // "Start over", then "Undo".
    before = await checks();
    await page.click('#start-over');
    await checked(before);
    before = await checks();
    await page.click('#undo');
    await checked(before);
    check(await page.evaluate(() => document.querySelector('#review-4 .name').value) === 'Knights of Krell',
          '"Undo" after "Start over" brings the work back');
  }

  // ---- A save the browser refuses -------------------------------------------------------------------
  {
    // The browser's answer to a write past the quota: the transaction aborts.
    const refuse = (on) => page.evaluate((on) => {
      const store = IDBObjectStore.prototype;
      if (!store.realPut) store.realPut = store.put;
      store.put = on ? function (...args) {
        const request = this.realPut(...args);
        this.transaction.abort();
        return request;
      } : store.realPut;
    }, on);
    await refuse(true);
    const body = await page.evaluate(() => document.getElementById('body-1').value);
    await setBody(1, body + '\nWritten while the browser had no room.');
    const said = await page.waitForFunction(() => !document.getElementById('save-trouble').hidden &&
        quillrowMaker.saveFailed, {timeout: 10000}).then(() => true, () => false);
    const offered = await page.evaluate(() => !document.getElementById('trouble-sources').disabled);
    await refuse(false);
    await setBody(1, body + '\nWritten once there was room again.');
    const resumed = await page.waitForFunction(() => document.getElementById('save-trouble').hidden &&
        !quillrowMaker.saveFailed, {timeout: 10000}).then(() => true, () => false);
    await pause(300);
    await page.reload();
    await ready();
    const kept = (await page.evaluate(() => document.getElementById('body-1').value)).endsWith('room again.');
    check(said && offered && resumed && kept,
          'a save refused for want of room is said with the sources offered, and saving resumes after',
          JSON.stringify({said, offered, resumed, kept}));
  }

  // ---- Several disks in one browser -----------------------------------------------------------------------
  {
    const listed = () => page.evaluate(() => [...document.querySelectorAll('#works li')].map((li) =>
        (li.hasAttribute('aria-current') ? '*' : '') + li.querySelector('.work-name').textContent).join(', '));
    const listedAs = (text) => page.waitForFunction((text) => [...document.querySelectorAll('#works li')]
        .map((li) => (li.hasAttribute('aria-current') ? '*' : '') + li.querySelector('.work-name').textContent)
        .join(', ') === text, {timeout: 10000}, text).then(() => true, () => false);
    const body1 = () => page.evaluate(() => document.getElementById('body-1').value);
    const click = async (row, button) => {
      await page.click('#works li:nth-child(' + row + ') ' + (button ? 'button[aria-label^="' + button + ' "]' : '.work-name'));
    };
    const first = await body1();
    before = await checks();
    await page.click('#new-work');
    await checked(before);
    const fresh = await body1();
    const started = await listedAs('My disk, *New disk') &&
        fresh === bodyOf(defaults.get('reviews/01.txt').toString('utf8')) && fresh !== first;
    before = await checks();
    await setBody(1, fresh + '\nOnly in the second disk.');
    await checked(before);
    answerText = 'Second';
    await click(2, 'Rename');
    const renamed = await listedAs('My disk, *Second');
    await click(2, 'Duplicate');
    const duplicated = await listedAs('My disk, *Second, Second (copy)');
    check(started && renamed && duplicated,
          'a new disk starts from the default pack and stands open in the list, renamed and duplicated there',
          await listed());
    before = await checks();
    await click(1);
    await checked(before);
    const firstBack = await body1() === first;
    // The switch is saved as an edit is, a moment after it.
    await pause(300);
    await page.reload();
    await ready();
    const afterReload = await listedAs('*My disk, Second, Second (copy)') && await body1() === first;
    before = await checks();
    await click(3);
    await checked(before);
    const copyHolds = (await body1()).endsWith('\nOnly in the second disk.');
    check(firstBack && afterReload && copyHolds,
          'each disk keeps its own sources: the first opens as it was left, also after a reload, and the copy ' +
          'holds the second\'s edit', JSON.stringify({firstBack, afterReload, copyHolds, list: await listed()}));
    const asked = dialogs.length;
    answerYes = false;
    await click(2, 'Delete');
    await pause(300);
    const refused = dialogs.length === asked + 1 && await listed() === 'My disk, Second, *Second (copy)';
    answerYes = true;
    before = await checks();
    await click(3, 'Delete');
    await checked(before);
    const openedNext = await listedAs('*My disk, Second') && await body1() === first;
    await click(2, 'Delete');
    const gone = await listedAs('*My disk');
    await page.reload();
    await ready();
    check(refused && openedNext && gone && await listed() === '*My disk' && await body1() === first,
          'a disk is deleted only once the author says yes, and deleting the open one opens the next',
          JSON.stringify({refused, openedNext, gone, list: await listed()}));
  }

  // ---- Two tabs ------------------------------------------------------------------------------------------
  {
    const second = await makerPage();
    await second.goto(address);
    await second.waitForFunction(() => window.quillrowMaker && quillrowMaker.ready, {timeout: 60000});
    const told = await second.evaluate(() => !document.getElementById('elsewhere').hidden && !quillrowMaker.owner);
    const firstBody = await page.evaluate(() => document.getElementById('body-1').value);
    await second.evaluate(() => {
      const body = document.getElementById('body-1');
      body.value += '\nFrom the second tab, not kept.';
      body.dispatchEvent(new Event('input', {bubbles: true}));
    });
    await pause(1000);
    await second.click('#take-over');
    const taken = await page.waitForFunction(() => !document.getElementById('elsewhere').hidden &&
        !quillrowMaker.owner, {timeout: 5000}).then(() => true, () => false);
    await second.waitForFunction(() => quillrowMaker.owner &&
        !document.getElementById('body-1').value.includes('From the second tab'), {timeout: 5000}).catch(() => {});
    const secondBody = await second.evaluate(() => document.getElementById('body-1').value);
    await second.close();
    await page.reload();
    await ready();
    const firstAfter = await page.evaluate(() => document.getElementById('body-1').value);
    check(told && taken && secondBody === firstBody && firstAfter === firstBody,
          'a second tab says the work is open elsewhere and keeps nothing until it takes the work over; ' +
          'then the first tab says so', JSON.stringify({told, taken, secondBody: secondBody.slice(-40),
                                                        firstAfter: firstAfter.slice(-40)}));
  }

  // ---- A phone ----------------------------------------------------------------------------------------
  await page.setViewport({width: 412, height: 915, isMobile: true, hasTouch: true});
  await page.reload();
  await ready();
  const phone = await page.evaluate(() => {
    const small = [...document.querySelectorAll('button, label.button, select')].filter((b) => b.offsetParent)
        .map((b) => [b.textContent.trim(), b.getBoundingClientRect().height]).filter(([, h]) => h < 44);
    const unlabelled = [...document.querySelectorAll('input, textarea, select')]
        .filter((i) => i.type !== 'file' && !i.labels.length && !i.getAttribute('aria-label')).length;
    const preview = document.getElementById('preview').getBoundingClientRect();
    const editor = document.getElementById('body-1').getBoundingClientRect();
    return {small, unlabelled, stacked: preview.bottom <= editor.top,
            fits: document.documentElement.scrollWidth <= innerWidth};
  });
  check(phone.small.length === 0 && phone.unlabelled === 0 && phone.stacked && phone.fits,
        'on a phone the editor is under the preview, every control labelled and at least 44 px tall',
        JSON.stringify(phone));
  {
    // The flip button: to the preview, and back to the same caret in the review.
    await page.evaluate(() => {
      const body = document.getElementById('body-1');
      body.focus();
      body.setSelectionRange(400, 400);
      body.scrollIntoView({block: 'center'});
    });
    await page.tap('#flip');
    await pause(300);
    const there = await page.evaluate(() => {
      const r = document.getElementById('preview').getBoundingClientRect();
      return r.top >= -1 && r.top < innerHeight / 2;
    });
    await page.tap('#flip');
    await pause(300);
    const back = await page.evaluate(() => {
      const body = document.getElementById('body-1'), r = body.getBoundingClientRect();
      return [document.activeElement === body, body.selectionStart, r.bottom > 0 && r.top < innerHeight];
    });
    check(there && back.join() === 'true,400,true',
          'on a phone the flip button shows the preview and returns to the same place in the review',
          JSON.stringify({there, back}));
  }

  // ---- A page of another origin cannot hand the preview a pack --------------------------------------
  {
    const elsewhere = path.join(work, 'elsewhere');
    fs.mkdirSync(elsewhere, {recursive: true});
    fs.writeFileSync(path.join(elsewhere, 'index.html'), '<!doctype html><iframe id="f" src="' + served.base +
        '/index.html?embed=1"></iframe><script>f.onload = () => setInterval(() =>' +
        " f.contentWindow.postMessage({quillrow: 'pack', files: []}, '*'), 100);</script>");
    const other = await serveSite(elsewhere);  // another port: another origin
    const framing = await browser.newPage();
    await framing.goto(other.base + '/index.html');
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const frame = framing.frames().find((f) => f.url().includes('embed=1'));
    const started = frame ? await frame.evaluate(() => [quillrow.runs, quillrow.lastFrame].join()) : 'no frame';
    check(started === '0,-1', 'the embedded disk takes no pack from a page of another origin', started);
    await framing.close();
    other.close();
  }

  // ---- Offline after one visit: the maker, its pack tool, the preview and the disk's page ------------
  {
    const visit = await makerPage();
    visit.on('pageerror', (e) => consoleErrors.push(String(e)));
    await visit.goto(address);
    await visit.waitForFunction(() => navigator.serviceWorker.controller && quillrowMaker.offline,
                                {timeout: 20000}).catch(() => {});
    served.down(true);
    await visit.reload();
    const offline = await visit.waitForFunction(() => window.quillrowMaker && quillrowMaker.ready &&
                                                    quillrowMaker.checks > 0 && !quillrowMaker.pending(),
                                                {timeout: 30000})
        .then(async () => {
          await visit.waitForFunction(() => quillrowMaker.packsSent > 0, {timeout: 20000});
          await visit.click('#get-disk');
          await visit.waitForFunction(() => quillrowMakerTest.downloads.length > 0, {timeout: 20000});
          return visit.evaluate(() => quillrowMakerTest.downloads[0][0] + ' ' + quillrowMaker.errors);
        }, (e) => String(e));
    check(offline === 'quillrow-disk.html 0',
          'with the network off a reload still builds, previews and hands out the one-file disk', offline);
    await visit.close();
  }

  check(consoleErrors.length === 0, 'the pages log no console error', consoleErrors.join(' | '));
} catch (e) {
  check(false, 'the maker test ran through', String(e && e.stack || e));
} finally {
  await browser.close();
  served.close();
}
console.log(passed + ' passed, ' + failed + ' failed');
process.exit(failed ? 1 : 0);
