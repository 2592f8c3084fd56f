// The real page in headless Chromium, served on 127.0.0.1. Run by
// browser_test.sh, which makes the native reference files first.
import fs from 'node:fs';
import path from 'node:path';

import {launchChromium, serveSite} from './site_server.mjs';

const arg = (name) => process.argv[process.argv.indexOf('--' + name) + 1];
const site = arg('site'), work = arg('work'), keys = arg('keys');
const snaps = arg('snaps').split(',').map(Number), frames = Number(arg('frames'));
const kSpeed = 10;  // the wall clock's pace, times real time

let passed = 0, failed = 0;
function check(ok, what, detail = '') {
  if (ok) passed++; else failed++;
  console.log((ok ? 'ok     ' : 'FAILED ') + what + (ok || !detail ? '' : ': ' + detail));
}

// The site, and the reference files under /reference/.
const served = await serveSite(site, {'/reference/': work});
const base = served.base;
const browser = await launchChromium();
const consoleErrors = [];
try {
  const watch = (p) => {
    p.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
    p.on('pageerror', (e) => consoleErrors.push(String(e)));
  };
  const page = await browser.newPage();
  watch(page);
  const untilFrame = (n, timeout = 60000) =>
      page.waitForFunction((n) => window.quillrow && quillrow.lastFrame >= n, {timeout}, n);
  const framesOn = async (n) => untilFrame((await page.evaluate(() => quillrow.lastFrame)) + n);
  // The canvas against a native snap, pixel for pixel: the number of pixels
  // that differ (-1 when the sizes do), or the canvas against a kept copy.
  // The snap goes to the page as base64: a page from a file cannot fetch it.
  const differsFromSnap = (frame, fromCanvas, on = page) => on.evaluate(async (frame, fromCanvas, png) => {
    const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob(png), (c) => c.charCodeAt(0))]),
                                           {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
    const c = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    c.drawImage(bitmap, 0, 0);
    const want = c.getImageData(0, 0, bitmap.width, bitmap.height);
    let got = quillrow.snaps[frame];
    if (fromCanvas) {
      const screen = document.getElementById('screen');
      got = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height);
    }
    if (!got || got.width !== want.width || got.height !== want.height) return -1;
    let differ = 0;
    for (let i = 0; i < want.data.length; i += 4)
      if (want.data[i] !== got.data[i] || want.data[i + 1] !== got.data[i + 1] ||
          want.data[i + 2] !== got.data[i + 2]) differ++;
    return differ;
  }, frame, fromCanvas,
  fs.readFileSync(path.join(work, 'reference', 'frame-' + String(frame).padStart(6, '0') + '.png')).toString('base64'));
  const keepCanvas = () => page.evaluate(() => {
    const s = document.getElementById('screen');
    window.kept = s.getContext('2d').getImageData(0, 0, s.width, s.height).data.join();
  });
  const sameAsKept = () => page.evaluate(() => {
    const s = document.getElementById('screen');
    return window.kept === s.getContext('2d').getImageData(0, 0, s.width, s.height).data.join();
  });

  // ---- The keys script, at ten times real time ------------------------------
  const query = '?test=1&speed=' + kSpeed + '&snap=' + snaps.join(',') + '&keys=' +
                encodeURIComponent(keys);
  await page.goto(base + '/index.html' + query);
  await untilFrame(frames);
  const first = await page.evaluate(() => quillrow.firstFrameMs);
  console.log('page load to first frame: ' + first.toFixed(0) + ' ms');
  for (const frame of snaps) {
    const differ = await differsFromSnap(frame, false);
    check(differ === 0, 'canvas at frame ' + frame + ' equals the native snap',
          differ < 0 ? 'sizes differ' : differ + ' pixels differ');
  }
  const wav = fs.readFileSync(path.join(work, 'reference/sound.wav'));
  const data = wav.indexOf('data') + 8;
  const bits = wav.readUInt16LE(34);
  const want = [];
  const end = data + wav.readUInt32LE(data - 4);
  for (let i = data; i < end; i += bits / 8)
    want.push(bits === 8 ? (wav[i] - 128) * 256 : wav.readInt16LE(i));
  const got = await page.evaluate((n) => {
    const all = [];
    for (const block of quillrow.samples) for (const s of block) if (all.length < n) all.push(s);
    return all;
  }, want.length);
  const mismatch = want.findIndex((s, i) => got[i] !== s);
  check(want.length > 10000 && got.length === want.length && mismatch < 0,
        'samples handed to the sound equal the native WAV (' + want.length + ')',
        'got ' + got.length + ', first difference at ' + mismatch);
  check(await page.evaluate(() => quillrow.audioState()) === 'suspended',
        'the sound waits for a key (a script is no gesture)');

  // ---- Real keys ------------------------------------------------------------
  // The review is on its second page (frame 1100 of the script).
  await page.keyboard.press('ArrowUp');
  await page.waitForFunction(() => quillrow.audioState() === 'running', {timeout: 10000})
      .then(() => check(true, 'a key resumes the sound'),
            () => check(false, 'a key resumes the sound', quillrow.audioState()));
  await page.waitForFunction(() => quillrow.played > 0, {timeout: 10000})
      .then(() => check(true, 'the worklet plays'), () => check(false, 'the worklet plays'));
  await framesOn(300);
  await keepCanvas();  // the review's first page
  check(await differsFromSnap(1100, true) > 0, 'Up pages back');
  await page.keyboard.press('ArrowDown');
  await framesOn(300);
  check(await differsFromSnap(1100, true) === 0, 'Down pages forward to the native second page');
  await page.keyboard.press('Escape');
  await framesOn(250);
  // Sound recorded through the same recorder as --wav, then downloaded.
  await page.click('#capture');
  await framesOn(250);
  await page.click('#capture');
  await page.waitForFunction(() => quillrow.downloads.some(([name]) => name.endsWith('.wav')),
                             {timeout: 10000}).catch(() => {});
  const wavs = await page.evaluate(() => quillrow.downloads.filter(([n]) => n.endsWith('.wav')));
  // 8-bit samples at 12175 Hz: 250 frames are about 43000 bytes.
  check(wavs.length === 1 && /^sound-\d{6}\.wav$/.test(wavs[0][0]) && wavs[0][1] > 30000,
        'the record button downloads the sound as WAV', JSON.stringify(wavs));
  await framesOn(250);
  await page.keyboard.press('Enter');
  await framesOn(800);
  check(await sameAsKept(), 'Esc and Enter close and open the review again');
  await page.keyboard.press('Escape');
  await framesOn(500);
  await page.keyboard.press('Escape');
  await page.waitForFunction(
      () => document.getElementById('screen-text').textContent.includes('Goodbye from KVR/OMBU'),
      {timeout: 30000})
      .then(() => check(true, 'Esc in the menu reaches the goodbye box'),
            () => check(false, 'Esc in the menu reaches the goodbye box'));

  // ---- A broken pack ---------------------------------------------------------
  const names = fs.readdirSync(path.join(work, 'broken')).map((n) => path.join(work, 'broken', n));
  const input = await page.$('#pack-files');
  const runs = await page.evaluate(() => quillrow.runs);
  await input.uploadFile(...names);
  await page.waitForFunction((runs) => quillrow.runs > runs, {timeout: 10000}, runs);
  await page.keyboard.press('n');
  const expected = fs.readFileSync(path.join(work, 'reference/broken-error.txt'), 'utf8').trim();
  await page.waitForFunction((e) => document.getElementById('report').textContent === e,
                             {timeout: 30000}, expected)
      .then(() => check(true, 'a broken pack shows its runtime error'),
            async () => check(false, 'a broken pack shows its runtime error',
                              await page.evaluate(() => document.getElementById('report').textContent) +
                                  ' instead of ' + expected));
  check(await page.evaluate(() => {
    const r = document.getElementById('report').getBoundingClientRect();
    const c = document.getElementById('screen').getBoundingClientRect();
    return r.height > 0 && r.top >= c.top && r.bottom <= c.bottom;
  }), 'the error stands over the last screen');
  // A keys script with a typo in the page's address: the reason, not a blank page.
  await page.goto(base + '/index.html?keys=' + encodeURIComponent('y @300 entr'));
  await page.waitForFunction(() => document.getElementById('report').textContent.includes('entr'),
                             {timeout: 10000})
      .then(() => check(true, 'a bad keys script is named on the page'),
            () => check(false, 'a bad keys script is named on the page'));
  await page.close();

  // ---- A phone, by touch alone -------------------------------------------------
  {
    const phone = await browser.newPage();
    watch(phone);
    await phone.setViewport({width: 412, height: 915, isMobile: true, hasTouch: true});
    await phone.goto(base + '/index.html?test=1');
    const startUrl = phone.url();
    const historyLength = await phone.evaluate(() => history.length);
    await phone.waitForSelector('#sound-on', {visible: true});
    const controls = await phone.evaluate(() => [...document.querySelectorAll('button')]
        .filter((b) => b.offsetParent).map((b) => { const r = b.getBoundingClientRect(); return [b.getAttribute('aria-label') || b.textContent, r.width, r.height]; }));
    const small = controls.filter(([, w, h]) => w < 44 || h < 44);
    check(small.length === 0 && ['Up', 'Down', 'Enter', 'Back', 'Sound on', 'Silent'].every(
              (name) => controls.some(([n]) => n === name)),
          'the phone shows the touch controls, each at least 44 px', JSON.stringify(small));
    await phone.tap('#sound-on');
    await phone.waitForFunction(() => quillrow.audioState() === 'running' && quillrow.played > 0, {timeout: 15000})
        .then(() => check(true, 'a tap on "Sound on" starts the sound'),
              async () => check(false, 'a tap on "Sound on" starts the sound', await phone.evaluate(() => quillrow.audioState())));
    await phone.waitForFunction(() => document.getElementById('screen-text').textContent.startsWith('The menu'),
                                {timeout: 20000});
    await phone.waitForFunction(() => quillrow.lastFrame > 400, {timeout: 20000});
    check(await phone.evaluate(() => document.getElementById('question').hidden), 'the answers go once answered');
    await phone.tap('#pad [aria-label="Down"]');
    await phone.tap('#pad [aria-label="Enter"]');
    const opened = (n) => phone.waitForFunction((n) => quillrow.reviewsOpened.length >= n, {timeout: 20000}, n)
        .then(() => phone.evaluate(() => quillrow.reviewsOpened.at(-1)), () => '');
    const second = await opened(1);
    check(second === 'HYPERDROME 2000', '"Down" and "Enter" open the second review, and it is named',
          second);
    await phone.waitForFunction(() => quillrow.lastFrame > 0, {timeout: 5000});
    const box = await (await phone.$('#screen')).boundingBox();
    const x = box.x + box.width / 2, y = box.y + box.height / 2;
    await new Promise((r) => setTimeout(r, 1500));  // the page fades in
    const before = await phone.evaluate(() => quillrow.keysTyped.length);
    await phone.touchscreen.touchStart(x, y + 60);
    for (let k = 1; k <= 6; k++) await phone.touchscreen.touchMove(x, y + 60 - k * 15);
    await phone.touchscreen.touchEnd();
    const swiped = await phone.evaluate((n) => quillrow.keysTyped.slice(n), before);
    check(swiped.length >= 1 && swiped.every((k) => k === 'ArrowDown'),
          'a swipe up types Down, one a step', JSON.stringify(swiped));
    // A sideways swipe stays on the page, and nothing scrolls.
    await phone.touchscreen.touchStart(box.x + 20, y);
    for (let k = 1; k <= 8; k++) await phone.touchscreen.touchMove(box.x + 20 + k * 40, y);
    await phone.touchscreen.touchEnd();
    await new Promise((r) => setTimeout(r, 500));
    check(phone.url() === startUrl && await phone.evaluate(() => window.scrollX === 0 && window.scrollY === 0),
          'a sideways swipe leaves the page where it is');
    // The back button: Esc for the program, the page stays.
    const keysBefore = await phone.evaluate(() => quillrow.keysTyped.length);
    await phone.goBack();
    await phone.waitForFunction((n) => quillrow.keysTyped.slice(n).includes('Escape'), {timeout: 5000}, keysBefore)
        .then(() => check(true, 'the back button types Esc'), () => check(false, 'the back button types Esc'));
    check(phone.url() === startUrl, 'the back button does not leave the page', phone.url());
    await new Promise((r) => setTimeout(r, 3000));  // the title wipes back in
    await phone.touchscreen.tap(x, y);  // a tap on the picture is Enter
    check(await opened(2) === 'HYPERDROME 2000',
          'after the back button a tap on the picture opens the review again');
    check(await phone.evaluate((n) => history.length === n, historyLength),
          'the page keeps one history entry of its own');
    await phone.close();
  }

  // ---- Fullscreen on every screen shape ----------------------------------------
  for (const [width, height] of [[1920, 1080], [1280, 1024], [915, 412]]) {
    const screen = await browser.newPage();
    watch(screen);
    await screen.setViewport({width, height});
    await screen.goto(base + '/index.html');
    await screen.waitForFunction(() => quillrow.lastFrame > 2, {timeout: 20000});
    await screen.click('#fullscreen');
    await screen.waitForFunction(() => document.fullscreenElement, {timeout: 5000}).catch(() => {});
    await new Promise((r) => setTimeout(r, 300));
    const fit = await screen.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return {fullscreen: !!document.fullscreenElement, left: r.left, top: r.top, right: r.right,
              bottom: r.bottom, width: r.width, height: r.height, vw: innerWidth, vh: innerHeight};
    });
    const inside = fit.left >= -0.5 && fit.top >= -0.5 && fit.right <= fit.vw + 0.5 && fit.bottom <= fit.vh + 0.5;
    const fourThree = Math.abs(fit.width * 3 - fit.height * 4) <= 4;
    const fills = fit.width >= fit.vw - 2 || fit.height >= fit.vh * 0.85;
    check(fit.fullscreen && inside && fourThree && fills,
          'fullscreen at ' + width + 'x' + height + ' shows the whole picture at 4:3', JSON.stringify(fit));
    await screen.close();
  }

  // ---- The words as text ---------------------------------------------------------
  {
    const reading = await browser.newPage();
    watch(reading);
    await reading.goto(base + '/index.html?test=1');
    await reading.waitForFunction(() => quillrow.lastFrame > 2, {timeout: 20000});
    const labels = fs.readFileSync(new URL('../../pack/labels.txt', import.meta.url), 'utf8')
        .split('\n').filter((l) => l && !l.startsWith('#')).map((l) => l.toUpperCase());
    const ratings = fs.readFileSync(path.join(work, 'reference/ratings.txt'), 'utf8').trim().split('\n');
    const shown = () => reading.evaluate(() => [...document.querySelectorAll('#reader article')].map((a) => [
      a.querySelector('h2').textContent,
      [...a.querySelectorAll('td')].map((td) => td.textContent.replace('%', '')).join(' '),
      a.querySelectorAll('p').length]));
    await reading.click('#read');
    let articles = await shown();
    check(articles.length === 10 && articles.every(([title, r, p], k) =>
              title === labels[k] && r === ratings[k] && p > 3),
          '"Read as text" shows the ten titles, ratings and paragraphs of the default pack',
          JSON.stringify(articles.map(([t, r]) => [t, r])));
    // Another pack, chosen with the chooser: the text follows it.
    const names = fs.readdirSync(path.join(work, 'other')).map((n) => path.join(work, 'other', n));
    await reading.keyboard.press('Escape');
    const [chooser] = await Promise.all([reading.waitForFileChooser(), reading.click('label[for=pack-files]')]);
    await chooser.accept(names);
    await reading.waitForFunction(() => quillrow.runs >= 2, {timeout: 10000});
    await reading.click('#read');
    articles = await shown();
    check(articles.length === 10 && articles[0][0] === 'ANOTHER GAME' && articles[0][1] === '10 20 30 40 50' &&
              articles[1][0] === labels[1],
          '"Read as text" follows a pack loaded later', JSON.stringify(articles[0]));
    await reading.click('#reader-close');
    // A cancelled chooser gives the keys back to the program.
    const [again] = await Promise.all([reading.waitForFileChooser(), reading.click('label[for=pack-files]')]);
    await again.cancel();
    await reading.evaluate(() => document.getElementById('pack-files').dispatchEvent(new Event('cancel')));
    const typed = await reading.evaluate(() => quillrow.keysTyped.length);
    await reading.keyboard.press('ArrowDown');
    await reading.keyboard.press('ArrowDown');
    check(await reading.evaluate((n) => quillrow.keysTyped.slice(n).join() === 'ArrowDown,ArrowDown' &&
                                           document.activeElement.id === 'screen', typed),
          'after a cancelled file chooser the arrow keys reach the program');
    // The mouse: a wheel's notch is one key, a touchpad's fine steps add up
    // to one, and a double click opens.
    const box = await (await reading.$('#screen')).boundingBox();
    await reading.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    const before = await reading.evaluate(() => quillrow.keysTyped.length);
    await reading.mouse.wheel({deltaY: 100});
    await reading.mouse.wheel({deltaY: -100});
    for (let k = 0; k < 4; k++) await reading.mouse.wheel({deltaY: 30});
    await reading.mouse.click(box.x + box.width / 2, box.y + box.height / 2, {clickCount: 2});
    await new Promise((r) => setTimeout(r, 200));
    const mouse = await reading.evaluate((n) => quillrow.keysTyped.slice(n).join(), before);
    check(mouse === 'ArrowDown,ArrowUp,ArrowDown,Enter',
          'the wheel types a key a notch (a touchpad\'s a 100 px) and a double click Enter', mouse);
    await reading.close();
  }

  // ---- A gamepad, through a stand-in for the browser's Gamepad API ----------------
  {
    const padPage = await browser.newPage();
    watch(padPage);
    await padPage.evaluateOnNewDocument(() => {
      window.fakePad = {index: 0, buttons: Array.from({length: 17}, () => ({pressed: false})), axes: [0, 0]};
      navigator.getGamepads = () => [window.fakePad];
    });
    await padPage.goto(base + '/index.html?test=1');
    await padPage.waitForFunction(() => quillrow.lastFrame > 2, {timeout: 20000});
    const typed = await padPage.evaluate(async () => {
      const start = quillrow.keysTyped.length;
      window.dispatchEvent(new Event('gamepadconnected'));
      const steps = [['b', 9, true, 80], ['b', 9, false, 80],        // Start: "Sound on"
                     ['b', 13, true, 750], ['b', 13, false, 80],     // d-pad down, held
                     ['a', 1, -0.8, 80], ['a', 1, 0.4, 80], ['a', 1, 0, 80],  // stick up, flicked back
                     ['b', 0, true, 80], ['b', 0, false, 80], ['b', 1, true, 80], ['b', 1, false, 80]];
      for (const [kind, i, value, ms] of steps) {
        if (kind === 'b') fakePad.buttons[i].pressed = value; else fakePad.axes[i] = value;
        await new Promise((r) => setTimeout(r, ms));
      }
      return quillrow.keysTyped.slice(start);
    });
    const runs = typed.filter((k, i) => k !== typed[i - 1]);
    const downs = typed.filter((k) => k === 'ArrowDown').length;
    check(runs.join() === 'y,ArrowDown,ArrowUp,Enter,Escape' && downs >= 3 && downs <= 6,
          'a gamepad types y, Down (repeating while held), Up, Enter and Esc', typed.join());
    await padPage.close();
  }

  // ---- The one-file disk, from a file, with no network ---------------------------
  {
    const diskPage = await browser.newPage();
    watch(diskPage);
    await diskPage.setOfflineMode(true);
    const diskSnaps = [120, 400, 900];
    await diskPage.goto('file://' + path.join(work, 'disk.html') + '?test=1&speed=' + kSpeed + '&snap=' +
                        diskSnaps.join(',') + '&keys=' + encodeURIComponent(keys));
    await diskPage.waitForFunction(() => window.quillrow && quillrow.lastFrame >= 950, {timeout: 60000})
        .catch(() => {});
    const size = fs.statSync(path.join(work, 'disk.html')).size;
    let equal = 0;
    for (const frame of diskSnaps) if (await differsFromSnap(frame, false, diskPage) === 0) equal++;
    check(equal === diskSnaps.length, 'the published file runs from file:// with the network off, ' +
          'its screens equal to the native snaps (' + (size / 1024).toFixed(0) + ' KB)', equal + ' equal');
    check(size <= 400 * 1024, 'the default pack\'s one file is at most 400 KB', String(size));
    await diskPage.close();
  }

  // ---- Offline after one visit ----------------------------------------------------
  {
    const visit = await browser.newPage();
    watch(visit);
    await visit.goto(base + '/index.html');
    await visit.waitForFunction(() => navigator.serviceWorker.controller, {timeout: 20000}).catch(() => {});
    await visit.waitForFunction(() => quillrow.lastFrame > 2, {timeout: 20000});
    served.down(true);
    await visit.reload();
    await visit.waitForFunction(() => window.quillrow && quillrow.lastFrame > 20, {timeout: 20000})
        .then(() => check(true, 'a reload with the network off runs from the offline copy'),
              () => check(false, 'a reload with the network off runs from the offline copy'));
    const manifest = await visit.evaluate(async () => {
      const m = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
      return m.display + ' ' + m.orientation + ' ' + m.icons.length;
    });
    check(manifest === 'standalone landscape 2', 'the site is installable (manifest)', manifest);
    // A reader of the disk is not made to download the maker.
    const kept = await visit.evaluate(async () => {
      const names = [];
      for (const key of await caches.keys()) {
        for (const request of await (await caches.open(key)).keys()) names.push(request.url.replace(/^.*\//, ''));
      }
      return names;
    });
    check(kept.includes('quillrow.wasm') && !kept.some((n) => /^(make|quillrow-make|fflate)/.test(n)),
          'the offline copy of the disk holds the disk and not the maker', kept.join(' '));
    await visit.close();
  }

  check(consoleErrors.length === 0, 'the page logs no console error', consoleErrors.join(' | '));
} catch (e) {
  check(false, 'the browser test ran through', String(e));
} finally {
  await browser.close();
  served.close();
}
console.log(passed + ' passed, ' + failed + ' failed');
process.exit(failed ? 1 : 0);
