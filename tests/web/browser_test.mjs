// The real page in headless Chromium, served on 127.0.0.1. Run by
// browser_test.sh, which makes the native reference files first.
import fs from 'node:fs';
import path from 'node:path';
import {execFileSync, spawnSync} from 'node:child_process';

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
// A new page with the test hooks the page reads (never an address of its own):
// the samples and keys it was handed, the canvas at some frames, and `more`,
// run in the page before its own scripts.
async function hooked(hooks = {}, more = null, viewport = null) {
  const p = await browser.newPage();
  if (viewport) await p.setViewport(viewport);
  await p.evaluateOnNewDocument((hooks) => { window.quillrowTest = hooks; }, hooks);
  if (more) await p.evaluateOnNewDocument(more);
  watch(p);
  return p;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// The default pack's names on the title, in menu order.
const labels = fs.readFileSync(new URL('../../pack/labels.txt', import.meta.url), 'utf8')
    .split('\n').filter((l) => l && !l.startsWith('#')).map((l) => l.toUpperCase());
const watch = (p) => {
  p.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
  p.on('pageerror', (e) => consoleErrors.push(String(e)));
};
const base = served.base;
const browser = await launchChromium();
const consoleErrors = [];
try {
  const page = await hooked({samples: true, snaps});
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
  const query = '?speed=' + kSpeed + '&keys=' + encodeURIComponent(keys);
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
  const goodbye = await page.evaluate(() => document.getElementById('screen-text').textContent);
  check(!/[\u2500-\u259F]/.test(goodbye) && !/  /.test(goodbye), 'the goodbye box is heard as words, no box lines',
        goodbye);
  // Back after the goodbye box runs the disk again; the page stays.
  {
    const [runs, at] = await page.evaluate(() => [quillrow.runs, location.href]);
    await page.waitForFunction(() => document.getElementById('help-line').textContent.includes('has ended'),
                               {timeout: 10000}).catch(() => {});
    await page.goBack();
    const again = await page.waitForFunction((runs) => quillrow.runs > runs, {timeout: 10000}, runs)
        .then(() => true, () => false);
    check(again && page.url() === at, 'Back after the goodbye box runs the disk again on the same page', page.url());
  }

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
    const phone = await hooked({}, null, {width: 412, height: 915, isMobile: true, hasTouch: true});
    await phone.goto(base + '/index.html');
    const startUrl = phone.url();
    const historyLength = await phone.evaluate(() => history.length);
    await phone.waitForSelector('#sound-on', {visible: true});
    const controls = await phone.evaluate(() => [...document.querySelectorAll('button')]
        .filter((b) => b.offsetParent).map((b) => { const r = b.getBoundingClientRect(); return [b.getAttribute('aria-label') || b.textContent, r.width, r.height]; }));
    const small = controls.filter(([, w, h]) => w < 44 || h < 44);
    check(small.length === 0 && ['Up', 'Down', 'Enter', 'Back', 'Sound on', 'Silent'].every(
              (name) => controls.some(([n]) => n === name)),
          'the phone shows the touch controls, each at least 44 px', JSON.stringify(small));
    // A tap on the picture at the question answers nothing: only the answers do.
    {
      await phone.waitForFunction(() => document.getElementById('screen-text').textContent.length > 0,
                                  {timeout: 20000});
      const box = await (await phone.$('#screen')).boundingBox();
      await phone.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 4);
      await sleep(300);
      check(await phone.evaluate(() => quillrow.keysTyped.length === 0 &&
                                       !document.getElementById('question').hidden),
            'a tap on the picture at the question answers nothing',
            await phone.evaluate(() => quillrow.keysTyped.join()));
    }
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
    // Two fingers (a pinch, a two-finger swipe) type nothing.
    {
      const cdp = await phone.createCDPSession();
      const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {type,
        touchPoints: points.map(([px, py], id) => ({x: px, y: py, id}))});
      const typed = await phone.evaluate(() => quillrow.keysTyped.length);
      const gestures = {
        pinch: (k) => [[x, y - 10 - k * 12], [x, y + 10 + k * 12]],
        'two-finger swipe': (k) => [[x - 30, y + 60 - k * 15], [x + 30, y + 60 - k * 15]],
      };
      for (const [name, at] of Object.entries(gestures)) {
        await touch('touchStart', [at(0)[0]]);
        await touch('touchStart', at(0));
        for (let k = 1; k <= 8; k++) await touch('touchMove', at(k));
        await touch('touchEnd', []);
        await sleep(200);
        const got = await phone.evaluate((n) => quillrow.keysTyped.slice(n).join(), typed);
        check(got === '', 'a ' + name + ' on the picture types nothing', got);
      }
      await cdp.detach();
    }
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
    const beforeTaps = await phone.evaluate(() => quillrow.keysTyped.length);
    await phone.touchscreen.tap(x, y);  // a double tap on the picture is one Enter
    await sleep(120);
    await phone.touchscreen.tap(x, y);
    check(await opened(2) === 'HYPERDROME 2000',
          'after the back button a tap on the picture opens the review again');
    await sleep(500);
    const taps = await phone.evaluate((n) => quillrow.keysTyped.slice(n).join(), beforeTaps);
    check(taps === 'Enter', 'a double tap types one Enter', taps);
    // Back in the text view closes it and types nothing to the program.
    await phone.tap('#read');
    const beforeBack = await phone.evaluate(() => quillrow.keysTyped.length);
    await phone.goBack();
    await sleep(300);
    const afterBack = await phone.evaluate((n) => [document.getElementById('reader').hidden,
                                                    quillrow.keysTyped.slice(n).join()], beforeBack);
    check(afterBack[0] && afterBack[1] === '', 'Back in the text view closes it and types nothing',
          JSON.stringify(afterBack));
    check(await phone.evaluate((n) => history.length === n, historyLength),
          'the page keeps one history entry of its own');
    await phone.close();
  }

  // ---- Fullscreen on every screen shape ----------------------------------------
  for (const [width, height] of [[1920, 1080], [1280, 1024], [915, 412], [412, 915]]) {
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
      // The picture with its lamp strip, and the pad when shown: as one block.
      const parts = ['screen-box', 'pad'].map((id) => document.getElementById(id).getBoundingClientRect())
          .filter((p) => p.height > 0);
      const block = [Math.min(...parts.map((p) => p.top)), Math.max(...parts.map((p) => p.bottom))];
      return {fullscreen: !!document.fullscreenElement, left: r.left, top: r.top, right: r.right,
              bottom: r.bottom, width: r.width, height: r.height, vw: innerWidth, vh: innerHeight,
              above: block[0], below: innerHeight - block[1]};
    });
    const inside = fit.left >= -0.5 && fit.top >= -0.5 && fit.right <= fit.vw + 0.5 && fit.bottom <= fit.vh + 0.5;
    const fourThree = Math.abs(fit.width * 3 - fit.height * 4) <= 4;
    const fills = fit.width >= fit.vw - 2 || fit.height >= fit.vh * 0.85;
    const centred = Math.abs(fit.above - fit.below) <= 2;
    check(fit.fullscreen && inside && fourThree && fills && centred,
          'fullscreen at ' + width + 'x' + height + ' shows the whole picture at 4:3, centred', JSON.stringify(fit));
    if (width === 1920) {
      await screen.click('#exit-fullscreen');
      const left = await screen.waitForFunction(() => !document.fullscreenElement, {timeout: 5000})
          .then(() => true, () => false);
      check(left, 'fullscreen has an "Exit fullscreen" button that leaves it');
    }
    await screen.close();
  }

  // ---- Fullscreen: Esc and Back leave it first; the program's end leaves it -----------
  // A tablet with a keyboard: in fullscreen Esc and Back only leave
  // fullscreen (the browser here hands the page Esc, so the page does it),
  // nothing reaches the program and the menu stays. The pad's Back in the
  // menu ends the program, and the page leaves fullscreen with it.
  {
    const tablet = await hooked({}, null, {width: 1280, height: 800, hasTouch: true});
    await tablet.goto(base + '/index.html');
    await tablet.waitForFunction(() => quillrow.lastFrame > 2, {timeout: 20000});
    await tablet.keyboard.press('n');
    await tablet.waitForFunction(() => document.getElementById('screen-text').textContent.startsWith('The menu'),
                                 {timeout: 30000});
    const enter = async () => {
      await tablet.tap('#fullscreen');
      return tablet.waitForFunction(() => document.fullscreenElement, {timeout: 5000}).then(() => true, () => false);
    };
    const inFullscreen = () => tablet.evaluate(() => !!document.fullscreenElement);
    for (const [name, leave] of [['Esc', () => tablet.keyboard.press('Escape')], ['Back', () => tablet.goBack()]]) {
      const entered = await enter();
      const [typed, at] = await tablet.evaluate(() => [quillrow.keysTyped.length, location.href]);
      await leave();
      await tablet.waitForFunction(() => !document.fullscreenElement, {timeout: 5000}).catch(() => {});
      await sleep(2000);  // time for a goodbye box, were Esc the program's
      const after = await tablet.evaluate((n) => ({typed: quillrow.keysTyped.slice(n).join(),
        goodbye: document.getElementById('screen-text').textContent.includes('Goodbye'),
        ended: document.getElementById('help-line').textContent.includes('has ended'), at: location.href}), typed);
      after.fullscreen = await inFullscreen();
      check(entered && !after.fullscreen && after.typed === '' && !after.goodbye && !after.ended && after.at === at,
            name + ' in fullscreen leaves fullscreen and types nothing: the menu stays', JSON.stringify(after));
    }
    const entered = await enter();
    await tablet.tap('#pad [aria-label="Back"]');
    const left = await tablet.waitForFunction(
        () => !document.fullscreenElement && document.getElementById('help-line').textContent.includes('has ended'),
        {timeout: 20000}).then(() => true, () => false);
    check(entered && left, 'the program\'s end (Back in the menu) leaves fullscreen',
          JSON.stringify([entered, await inFullscreen()]));
    await tablet.close();
  }

  // ---- Whole pixels at every size -------------------------------------------------------
  // "Scale" cycles auto, whole and fill. Whole: each of the picture's 320
  // columns the same whole number k of device pixels (the canvas k x 320 by
  // k x 240 of them, the colour changing on a screenshot only every k);
  // fill: the room edge to edge; auto: whole where that loses at most a
  // fifth of fill's width, else fill. The button names the scale in use.
  // Its own browser context: the scale choices it makes are remembered there only.
  const sizes = await browser.createBrowserContext();
  for (const viewport of [{width: 1280, height: 800}, {width: 1920, height: 1080},
                          {width: 412, height: 915, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true},
                          {width: 915, height: 412, deviceScaleFactor: 2, isMobile: true, hasTouch: true}]) {
    const sized = await sizes.newPage();
    watch(sized);
    await sized.setViewport(viewport);
    await sized.evaluateOnNewDocument(() => { window.quillrowTest = {}; });
    await sized.goto(base + '/index.html?speed=' + kSpeed + '&keys=n');
    await sized.waitForFunction(() => quillrow.lastFrame > 450, {timeout: 30000});
    const seen = {};
    for (const choice of ['auto', 'whole', 'fill']) {
      if (choice !== 'auto') await sized.click('#scale');
      await sized.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      seen[choice] = await sized.evaluate(async (png) => {
        const dpr = devicePixelRatio;
        const c = document.getElementById('screen').getBoundingClientRect();
        const view = document.getElementById('view').getBoundingClientRect();
        // The columns on the screenshot where the colour changes, in any row
        // of the canvas (its rims left out: they may blend with the page).
        const shot = await createImageBitmap(new Blob([Uint8Array.from(atob(png), (ch) => ch.charCodeAt(0))]));
        const x0 = Math.ceil(c.left * dpr) + 1, y0 = Math.ceil(c.top * dpr) + 1;
        const w = Math.floor(c.right * dpr) - 1 - x0, h = Math.floor(c.bottom * dpr) - 1 - y0;
        const area = new OffscreenCanvas(w, h).getContext('2d');
        area.drawImage(shot, -x0, -y0);
        const px = new Uint32Array(area.getImageData(0, 0, w, h).data.buffer);
        const edges = new Set();
        for (let y = 0; y < h; y++) {
          for (let x = 1; x < w; x++) if (px[y * w + x] !== px[y * w + x - 1]) edges.add(x0 + x);
        }
        // The room: the largest picture with its lamp strip (4 by 3 + 1/8) in the view.
        return {w: c.width * dpr, h: c.height * dpr, edges: [...edges].sort((p, q) => p - q),
                room: Math.min(view.width, view.height * 32 / 25) * dpr,
                label: document.getElementById('scale').textContent};
      }, await sized.screenshot({encoding: 'base64'}));
    }
    await sized.click('#scale');  // back to auto for the next size
    // Whole: k x 320 by k x 240 device pixels (to the layout's 1/64 px), and
    // every column edge a multiple of k from every other. At a fractional
    // device pixel ratio Chromium draws one column in 320 a device pixel
    // wider however the page places or sizes the canvas (tried to 1/64 px):
    // there only the size is checked.
    const even = Number.isInteger(viewport.deviceScaleFactor || 1);
    const k = (m) => Math.floor(m.room / 320);
    const whole = (m) => Math.abs(m.w - k(m) * 320) < 0.2 && Math.abs(m.h - k(m) * 240) < 0.2 &&
                         (!even || (m.edges.length > 40 && m.edges.every((e) => (e - m.edges[0]) % k(m) === 0)));
    const fills = (m) => Math.abs(m.w - m.room) < 0.5;
    // The scale as the button says it: the room's, to two places.
    const says = (m, suffix) => new RegExp('^Scale \\d+\\.\\d\\dx' + suffix + '$').test(m.label) &&
                                Math.abs(parseFloat(m.label.slice(6)) - m.room / 320) <= 0.006;
    const autoWhole = 1 - k(seen.auto) * 320 / seen.auto.room <= 0.2;
    const wrong = [];
    if (!fills(seen.fill) || !says(seen.fill, ' \\(fill\\)')) wrong.push('fill');
    if (!whole(seen.whole) || seen.whole.label !== 'Scale ' + k(seen.whole) + 'x, whole pixels (whole)') wrong.push('whole');
    if (autoWhole ? !whole(seen.auto) || seen.auto.label !== 'Scale ' + k(seen.auto) + 'x, whole pixels'
                  : !fills(seen.auto) || !says(seen.auto, '')) {
      wrong.push('auto');
    }
    const at = viewport.width + 'x' + viewport.height + ' at ' + (viewport.deviceScaleFactor || 1) + 'x';
    check(wrong.length === 0, at + ': "auto" is ' + (autoWhole ? k(seen.auto) + 'x whole pixels' : 'fill') +
          ', "whole" ' + k(seen.whole) + 'x, "fill" fills, and the button says which',
          wrong.join() + ' ' + JSON.stringify(Object.fromEntries(Object.entries(seen).map(([n, m]) =>
            [n, [m.room, m.w, m.h, m.label, m.edges.filter((e) => (e - m.edges[0]) % k(m)).slice(0, 5), m.edges.length]]))));
    await sized.close();
  }
  await sizes.close();

  // ---- The words as text ---------------------------------------------------------
  {
    const reading = await hooked();
    await reading.goto(base + '/index.html');
    await reading.waitForFunction(() => quillrow.lastFrame > 2, {timeout: 20000});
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
    // Another pack, loaded with the text open: the text follows it.
    const names = fs.readdirSync(path.join(work, 'other')).map((n) => path.join(work, 'other', n));
    await (await reading.$('#pack-files')).uploadFile(...names);
    await reading.waitForFunction(() => quillrow.runs >= 2, {timeout: 10000});
    await sleep(300);
    articles = await shown();
    check(articles.length === 10 && articles[0][0] === 'ANOTHER GAME' && articles[0][1] === '10 20 30 40 50' &&
              articles[2][0] === labels[2],
          '"Read as text" follows a pack loaded later', JSON.stringify(articles[0]));
    const full = await reading.evaluate(() => {
      const p = document.querySelectorAll('#reader article')[1].querySelectorAll('p');
      return p.length ? p[p.length - 1].textContent.slice(-12) : '';
    });
    check(full.endsWith('xLAST'), 'a review that fills the viewer\'s buffer keeps its last byte in "Read as text"',
          full);
    await reading.click('#reader-close');
    // A button pressed with Enter keeps the focus: the next Esc is not the program's.
    {
      const typed = await reading.evaluate(() => quillrow.keysTyped.length);
      await reading.focus('#mute');
      await reading.keyboard.press('Enter');  // muted
      await reading.keyboard.press('Enter');  // and back to sound
      const focused = await reading.evaluate(() => document.activeElement.id);
      await reading.keyboard.press('Escape');
      const got = await reading.evaluate((n) => [quillrow.keysTyped.slice(n).join(),
        document.getElementById('mute').getAttribute('aria-pressed')], typed);
      check(focused === 'mute' && got.join() === ',false',
            'Enter on a button keeps the focus there, and Esc then types nothing', focused + ' ' + got.join());
    }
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
    // Past the question: at it, only its answers answer. Silent, the speaker sign shows.
    await reading.keyboard.press('n');
    check(await reading.evaluate(() => document.getElementById('speaker').checkVisibility()),
          'a silent disk shows the speaker sign');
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
    const padPage = await hooked({}, () => {
      window.fakePad = {index: 0, buttons: Array.from({length: 17}, () => ({pressed: false})), axes: [0, 0]};
      navigator.getGamepads = () => [window.fakePad];
    });
    await padPage.goto(base + '/index.html');
    await padPage.waitForFunction(() => quillrow.lastFrame > 2, {timeout: 20000});
    // Each step: what the pad does, how long it stays so, and the keys it types.
    const steps = [
      [['b', 9, true], 80, 'y'], [['b', 9, false], 80, ''],                  // Start: "Sound on"
      [['b', 13, true], 50, 'ArrowDown'], [['b', 13, false], 300, ''],       // d-pad down, tapped: one key
      [['a', 1, -0.8], 80, 'ArrowUp'], [['a', 1, 0.4], 700, ''],             // stick up, flicked past the middle
      [['a', 1, 0], 80, ''],
      [['b', 13, true], 750, 'held'], [['b', 13, false], 80, ''],            // d-pad down, held: repeats
      [['b', 0, true], 80, 'Enter'], [['b', 0, false], 80, ''], [['b', 1, true], 80, 'Escape'],
      [['b', 1, false], 80, ''],
    ];
    const typed = await padPage.evaluate(async (steps) => {
      window.dispatchEvent(new Event('gamepadconnected'));
      const each = [];
      for (const [[kind, i, value], ms] of steps) {
        const start = quillrow.keysTyped.length;
        if (kind === 'b') fakePad.buttons[i].pressed = value; else fakePad.axes[i] = value;
        await new Promise((r) => setTimeout(r, ms));
        each.push(quillrow.keysTyped.slice(start).join());
      }
      return each;
    }, steps);
    const wrong = steps.map(([, , want], k) => [want, typed[k]]).filter(([want, got]) =>
      want === 'held' ? !/^ArrowDown(,ArrowDown){2,4}$/.test(got) : want !== got);
    // Held 750 ms at the keyboard's rate: one at once, then one at 400 ms and each 100 ms after.
    check(wrong.length === 0, 'a gamepad types y, one Down a tap, Up and lets go past the middle, ' +
          'Down repeating at the keyboard\'s rate, Enter and Esc', JSON.stringify(wrong));
    await padPage.close();
  }
  // The pad's Start asks for sound, but no browser counts a pad as a gesture:
  // "Tap for sound" stands over the picture until a tap lets the sound start.
  // The pad is pressed by the page's own timer, since the harness's calls
  // into the page would count as one.
  {
    const padPage = await hooked({keysTyped: true}, () => {
      const pad = {index: 0, buttons: Array.from({length: 17}, () => ({pressed: false})), axes: [0, 0]};
      navigator.getGamepads = () => [pad];
      setTimeout(() => {
        window.dispatchEvent(new Event('gamepadconnected'));
        pad.buttons[9].pressed = true;
        setTimeout(() => { pad.buttons[9].pressed = false; }, 100);
      }, 2500);
    });
    await padPage.goto(base + '/index.html');
    await sleep(4000);
    const asked = await padPage.evaluate(() => [quillrow.keysTyped.join(), quillrow.audioState(),
                                                !document.getElementById('tap-sound').hidden]);
    check(asked.join() === 'y,suspended,true', 'the pad\'s Start types y and shows "Tap for sound" while the ' +
          'browser holds the sound back', asked.join());
    await padPage.click('#screen');
    const heard = await padPage.waitForFunction(() => quillrow.audioState() === 'running' &&
                                                      document.getElementById('tap-sound').hidden,
                                                {timeout: 5000}).then(() => true, () => false);
    check(heard, 'a tap then starts the sound and the sign goes');
    await padPage.close();
  }

  // ---- The one-file disk, from a file, with no network ---------------------------
  // Its sound too: samples reach the output from the worklet, or, where no
  // worklet loads, from the page's own processor.
  for (const [how, more] of [['its worklet', null],
                             ['no worklet', () => { AudioWorklet.prototype.addModule = () => Promise.reject(new Error('refused')); }]]) {
    const diskSnaps = more ? [] : [120, 400, 900];
    const diskPage = await hooked({snaps: diskSnaps}, more);
    await diskPage.setOfflineMode(true);
    await diskPage.goto('file://' + path.join(work, 'disk.html') + '?speed=' + kSpeed + '&keys=' +
                        encodeURIComponent(keys));
    await diskPage.waitForFunction((n) => window.quillrow && quillrow.lastFrame >= n, {timeout: 60000},
                                   more ? 400 : 950).catch(() => {});
    if (!more) {
      const size = fs.statSync(path.join(work, 'disk.html')).size;
      let equal = 0;
      for (const frame of diskSnaps) if (await differsFromSnap(frame, false, diskPage) === 0) equal++;
      check(equal === diskSnaps.length, 'the published file runs from file:// with the network off, ' +
            'its screens equal to the native snaps (' + (size / 1024).toFixed(0) + ' KB)', equal + ' equal');
      check(size <= 400 * 1024, 'the default pack\'s one file is at most 400 KB', String(size));
    }
    // The script's "y" asked for sound; the browser waits for a gesture, and the page says so.
    const waiting = await diskPage.evaluate(() => document.getElementById('tap-sound').checkVisibility());
    if (!more) check(waiting, '"Tap for sound" stands over the picture while the script\'s sound is held back');
    if (waiting) await diskPage.click('#tap-sound');
    else await diskPage.mouse.click(5, 5);
    const start = Date.now();
    const played = await diskPage.waitForFunction(() => quillrow.played > 2000, {timeout: 10000})
        .then(() => Date.now() - start, () => -1);
    check(played >= 0, 'the one file from file:// plays its sound through ' + how +
          (played >= 0 ? ' (samples at the output ' + played + ' ms after the tap)' : ''),
          await diskPage.evaluate(() => quillrow.audioState() + ', ' + quillrow.played + ' played'));
    await diskPage.close();
  }

  // ---- The sound's underruns, from a starved worklet --------------------------------
  {
    const starved = await hooked();
    await starved.goto(base + '/index.html');
    // 0.1 s of the machine's sound, then none for 0.4 s, twice, then plenty:
    // two underruns; handed ahead, none.
    const counts = await starved.evaluate(async () => {
      const run = async (feeds) => {
        const context = new OfflineAudioContext(1, 48000, 48000);
        await context.audioWorklet.addModule('sound-worklet.js');
        const node = new AudioWorkletNode(context, 'quillrow-sound', {numberOfInputs: 0, numberOfOutputs: 1,
                                                                       outputChannelCount: [1]});
        node.connect(context.destination);
        let last = null;
        node.port.onmessage = (e) => { last = e.data; };
        const feed = (n) => node.port.postMessage({samples: new Int16Array(n).fill(1000), rate: 12175});
        // The worklet takes its messages between blocks: each feed is given
        // time to arrive before the rendering goes on.
        const settle = () => new Promise((r) => setTimeout(r, 100));
        for (const [at, n] of feeds) {
          if (at === 0) feed(n);
          else context.suspend(at).then(async () => { feed(n); await settle(); context.resume(); });
        }
        await settle();
        await context.startRendering();
        await new Promise((r) => setTimeout(r, 100));
        return last.underruns;
      };
      return [await run([[0, 1218], [0.5, 1218]]), await run([[0, 13000]])];
    });
    check(counts.join() === '2,0', 'a starved worklet counts each time it ran dry, a fed one none',
          counts.join());
    await starved.close();
  }

  // ---- Frames with no sound to wait for ------------------------------------------------
  // Once the sound runs, a frame waits until its sound reaches the speakers.
  // Frames no sound goes with (a run answered Silent, the fade before the
  // music) are shown at once, not held until they count as late.
  for (const answer of ['n', 'y']) {
    const tab = await hooked({});
    await tab.goto(base + '/index.html');
    await tab.waitForFunction(() => quillrow.lastFrame >= 105, {timeout: 20000});  // the question, faded in
    await tab.evaluate(() => {
      const present = Module.page.present;
      window.made = new Map();
      window.lags = [];
      Module.page.present = function(frame, position, ...rest) {
        if (quillrow.handed === 0) made.set(frame, performance.now());
        return present.call(this, frame, position, ...rest);
      };
      (function shown() {
        const at = made.get(quillrow.lastFrame);
        if (at !== undefined && made.delete(quillrow.lastFrame)) lags.push(performance.now() - at);
        requestAnimationFrame(shown);
      })();
    });
    await tab.keyboard.press(answer);
    await tab.waitForFunction(() => quillrow.audioState() === 'running' && lags.length >= 20, {timeout: 20000})
        .catch(() => {});
    const lags = await tab.evaluate(() => lags.slice().sort((a, b) => a - b));
    const median = lags[lags.length >> 1];
    check(lags.length >= 20 && median < 120,
          'after "' + answer + '", frames with no sound to wait for are shown at once',
          lags.length + ' frames, median ' + Math.round(median) + ' ms after they were made');
    await tab.close();
  }

  // ---- A hidden tab ------------------------------------------------------------------
  // Hidden, the disk stands still and silent with no frame queued, and goes on
  // when shown; with "Keep playing when hidden" (remembered) it plays on.
  {
    const tab = await hooked({downloads: {}}, () => {
      window.fakeHidden = false;
      for (const [name, value] of [['hidden', () => window.fakeHidden],
                                   ['visibilityState', () => (window.fakeHidden ? 'hidden' : 'visible')]]) {
        Object.defineProperty(document, name, {configurable: true, get: value});
      }
    });
    const setHidden = (on) => tab.evaluate((on) => {
      window.fakeHidden = on;
      document.dispatchEvent(new Event('visibilitychange'));
    }, on);
    const state = () => tab.evaluate(() => [quillrow.lastFrame, quillrow.played, quillrow.audioState(), quillrow.queued()]);
    await tab.goto(base + '/index.html');
    await tab.waitForFunction(() => quillrow.lastFrame > 2, {timeout: 20000});
    await tab.keyboard.press('y');
    await tab.waitForFunction(() => quillrow.played > 0 && quillrow.lastFrame > 200, {timeout: 20000});
    // "Record video": 3 s of what the page shows and plays, as a WebM that
    // ffprobe reads as one picture stream, one sound stream and about 3 s.
    // MediaRecorder writes no duration in the header: the packets' times say it.
    await tab.click('#video');
    await sleep(3000);
    await tab.click('#video');
    const recorded = await tab.waitForFunction(() => Object.keys(quillrowTest.downloads).find((n) => n.endsWith('.webm')),
                                               {timeout: 10000}).then(() => tab.evaluate(async () => {
      const [name, blob] = Object.entries(quillrowTest.downloads).find(([n]) => n.endsWith('.webm'));
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return [name, btoa(text)];
    }), () => ['', '']);
    const videoFile = path.join(work, 'video.webm');
    fs.writeFileSync(videoFile, Buffer.from(recorded[1], 'base64'));
    const video = {name: recorded[0]};
    try {
      const probe = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_entries',
        'stream=codec_type,width,height:format=duration:packet=pts_time,duration_time', '-of', 'json', videoFile]));
      video.streams = probe.streams.map((s) => s.codec_type + (s.width ? ' ' + s.width + 'x' + s.height : '')).sort();
      const ends = (probe.packets || []).map((k) => Number(k.pts_time) + (Number(k.duration_time) || 0));
      const starts = (probe.packets || []).map((k) => Number(k.pts_time));
      video.duration = Number(probe.format.duration) ||
                       (ends.length ? Math.max(...ends) - Math.min(...starts) : 0);
      // The sound stream carries the music, not silence.
      const levels = spawnSync('ffmpeg', ['-hide_banner', '-nostats', '-i', videoFile, '-map', '0:a',
        '-af', 'volumedetect', '-f', 'null', '-'], {encoding: 'utf8'}).stderr;
      video.peak = Number((/max_volume: (-?[\d.]+|-inf) dB/.exec(levels) || [])[1]);
    } catch (e) {
      video.error = String(e).slice(0, 200);
    }
    check(/^video-\d{6}\.webm$/.test(video.name) && String(video.streams) === 'audio,video 320x200' &&
              video.duration >= 2.5 && video.duration <= 3.6 && video.peak > -40,
          '"Record video" downloads a WebM that ffprobe reads as the picture and the music, about 3 s',
          JSON.stringify(video));
    // A screen reader hears the game the selector moves to.
    {
      await tab.waitForFunction(() => quillrow.selection, {timeout: 20000}).catch(() => {});
      await tab.focus('#screen');
      await tab.keyboard.press('ArrowDown');
      await tab.keyboard.press('ArrowDown');
      const want = '3 of 10, ' + labels[2];
      await tab.waitForFunction((w) => quillrow.selection === w, {timeout: 5000}, want).catch(() => {});
      const tree = JSON.stringify(await tab.accessibility.snapshot({interestingOnly: false}));
      check(tree.includes(want), 'the game the selector moves to is in the accessibility tree: ' + want,
            await tab.evaluate(() => quillrow.selection));
      // Opened, its pages are heard as they turn: the words of each page are
      // the review's own, and the second page is not the first again.
      const said = () => tab.evaluate(() => document.getElementById('screen-text').textContent);
      const heard = async (start) => {
        await tab.waitForFunction((s) => document.getElementById('screen-text').textContent.startsWith(s),
                                  {timeout: 8000}, start).catch(() => {});
        return said();
      };
      await tab.keyboard.press('Enter');
      await heard('Review:');
      await sleep(1500);
      await tab.keyboard.press('ArrowDown');
      const second = await heard('Page 2 of ');
      await sleep(1500);
      await tab.keyboard.press('ArrowUp');
      const first = await heard('Page 1 of ');
      const source = fs.readFileSync(new URL('../../pack/reviews/03-knights-of-krell.txt', import.meta.url), 'utf8')
          .replace(/\^/g, '').replace(/\s+/g, ' ');
      const words = (text) => text.replace(/^Page \d+ of \d+: /, '').split(' ').slice(0, 6).join(' ');
      check(/^Page 2 of \d+: \S/.test(second) && /^Page 1 of \d+: \S/.test(first) &&
                source.includes(words(second)) && source.includes(words(first)) && words(first) !== words(second),
            'a page turned in a review is heard with that page\'s text', second.slice(0, 80) + ' / ' + first.slice(0, 80));
      await sleep(1500);
      await tab.keyboard.press('Escape');
      await tab.waitForFunction(() => document.getElementById('screen-text').textContent.includes(' of 10, '),
                                {timeout: 8000}).catch(() => {});
    }
    for (const keep of [false, true]) {
      if (keep) await tab.click('#keep-playing');
      await setHidden(true);
      await sleep(700);
      const before = await state();
      await sleep(2000);
      const after = await state();
      const still = after[0] === before[0] && after[1] === before[1] && after[2] === 'suspended';
      const going = after[0] > before[0] + 60 && after[1] > before[1] && after[2] === 'running';
      check((keep ? going : still) && after[3] === 0,
            keep ? 'with "Keep playing when hidden" a hidden tab plays on, no frame queued'
                 : 'a hidden tab stands still: no frame, no sound, no frame queued',
            JSON.stringify([before, after]));
      await setHidden(false);
      const shown = await tab.waitForFunction((f) => quillrow.lastFrame > f + 30 && quillrow.audioState() === 'running',
                                              {timeout: 5000}, after[0]).then(() => true, () => false);
      check(shown, 'shown again' + (keep ? ' it goes on' : ', the disk goes on where it was'));
    }
    // The reader's settings outlive a reload: the mute, the scale chosen and
    // "Keep playing when hidden".
    await tab.click('#mute');
    await tab.click('#scale');
    const settings = () => tab.evaluate(() => ({
      keep: document.getElementById('keep-playing').checked,
      muted: document.getElementById('mute').getAttribute('aria-pressed') === 'true' &&
          !document.getElementById('speaker').hidden,
      scale: document.getElementById('scale').textContent}));
    const chosen = await settings();
    await tab.reload();
    await tab.waitForFunction(() => window.quillrow && quillrow.lastFrame > 2, {timeout: 20000});
    const kept = await settings();
    for (const [name, what] of [['keep', '"Keep playing when hidden"'], ['muted', 'the mute'],
                                ['scale', 'the scale chosen (' + chosen.scale + ')']]) {
      check(chosen[name] && kept[name] === chosen[name], what + ' is remembered', JSON.stringify([chosen, kept]));
    }
    await tab.click('#keep-playing');
    await tab.click('#mute');
    await tab.click('#scale');
    await tab.click('#scale');
    await tab.close();
  }

  // ---- A tab behind another, as the browser hides it ---------------------------------
  // The browser gives a hidden page no animation frames: frames that waited
  // for one are drawn as it hides, so none stay queued.
  {
    const tab = await hooked({});
    await tab.goto(base + '/index.html');
    await tab.waitForFunction(() => quillrow.lastFrame > 2, {timeout: 20000});
    await tab.keyboard.press('y');
    await tab.waitForFunction(() => quillrow.played > 0 && quillrow.lastFrame > 200, {timeout: 20000});
    const front = await browser.newPage();
    await front.bringToFront();
    await tab.waitForFunction(() => document.visibilityState === 'hidden', {timeout: 5000}).catch(() => {});
    await sleep(700);
    const state = () => tab.evaluate(() => [document.visibilityState, quillrow.lastFrame, quillrow.queued(),
                                            quillrow.audioState()]);
    const before = await state();
    await sleep(1500);
    const after = await state();
    check(after[0] === 'hidden' && after[1] === before[1] && after[2] === 0 && after[3] === 'suspended',
          'behind another tab the disk stands still and silent, no frame queued', JSON.stringify([before, after]));
    await tab.bringToFront();
    await front.close();
    const shown = await tab.waitForFunction((f) => quillrow.lastFrame > f + 30 && quillrow.audioState() === 'running',
                                            {timeout: 5000}, after[1]).then(() => true, () => false);
    check(shown, 'in front again, it goes on');
    await tab.close();
  }

  // ---- A link to a review -----------------------------------------------------------
  {
    const linked = await hooked();
    await linked.goto(base + '/index.html?speed=' + kSpeed + '#review=3');
    const opened = await linked.waitForFunction(() => quillrow.reviewsOpened.length > 0, {timeout: 30000})
        .then(() => linked.evaluate(() => quillrow.reviewsOpened[0]), () => 'none');
    check(opened === labels[2], 'index.html#review=3 opens with the third review on screen', opened);
    await linked.close();
  }

  // ---- Share: the browser's own sharing, or the link copied -------------------------
  // The link is the page's own address with no test switches, and names the
  // review last opened; a new run (another pack, "Run again") forgets it.
  for (const [how, stub] of [
    ['navigator.share', () => { navigator.share = async (data) => { window.sharedLinks = [...(window.sharedLinks || []), data.url]; }; }],
    ['the clipboard', () => {
      Object.defineProperty(Navigator.prototype, 'share', {value: undefined});
      navigator.clipboard.writeText = async (text) => { window.sharedLinks = [...(window.sharedLinks || []), text]; };
    }]]) {
    const sharing = await hooked({}, stub);
    await sharing.goto(base + '/index.html?speed=' + kSpeed + '#review=3');
    await sharing.waitForFunction(() => quillrow.reviewsOpened.length > 0, {timeout: 30000}).catch(() => {});
    const share = async () => {
      const n = await sharing.evaluate(() => (window.sharedLinks || []).length);
      await sharing.click('#share');
      await sharing.waitForFunction((n) => (window.sharedLinks || []).length > n, {timeout: 5000}, n).catch(() => {});
      return sharing.evaluate(() => [(window.sharedLinks || []).at(-1), document.getElementById('share').textContent]);
    };
    const review = await share();
    const runs = await sharing.evaluate(() => quillrow.runs);
    await sharing.click('#default-pack');
    await sharing.waitForFunction((runs) => quillrow.runs > runs, {timeout: 10000}, runs).catch(() => {});
    const fresh = await share();
    const said = how === 'the clipboard' ? 'Link copied' : 'Share';
    check(review[0] === base + '/index.html#review=3' && fresh[0] === base + '/index.html' &&
              review[1] === said && fresh[1] === said,
          '"Share" through ' + how + ' hands over the link to the review open, and after a new run the disk\'s' +
              (how === 'the clipboard' ? ', and says "Link copied"' : ''),
          JSON.stringify([review, fresh]));
    await sharing.close();
  }

  // ---- Offline after one visit, and across a new build -------------------------------
  {
    // The site as its host serves it, one build and then the next.
    const live = path.join(work, 'live'), next = path.join(work, 'site-next');
    fs.rmSync(next, {recursive: true, force: true});
    fs.cpSync(site, next, {recursive: true});
    const oldVersion = /const VERSION = '([0-9a-f]+)'/.exec(fs.readFileSync(path.join(site, 'sw.js'), 'utf8'))[1];
    fs.writeFileSync(path.join(next, 'sw.js'),
                     fs.readFileSync(path.join(site, 'sw.js'), 'utf8').replace(oldVersion, 'f'.repeat(16)));
    for (const page of ['index.html', 'make.html']) fs.appendFileSync(path.join(next, page), '<!-- the next build -->\n');
    const switchTo = (dir) => {
      fs.rmSync(live, {force: true});
      fs.symlinkSync(dir, live);
    };
    switchTo(site);
    const host = await serveSite(live);
    const context = await browser.createBrowserContext();
    const open = async (address) => {
      const p = await context.newPage();
      watch(p);
      await p.evaluateOnNewDocument(() => { window.quillrowTest = {}; });
      await p.goto(host.base + address);
      return p;
    };
    try {
      const visit = await open('/index.html');
      await visit.waitForFunction(() => navigator.serviceWorker.controller, {timeout: 20000}).catch(() => {});
      await visit.waitForFunction(() => quillrow.lastFrame > 2, {timeout: 20000});
      // Another cache of the same origin, not the disk's own.
      await visit.evaluate(async () => (await caches.open('quillrow-notes')).put('note', new Response('mine')));
      host.down(true);
      await visit.reload();
      await visit.waitForFunction(() => window.quillrow && quillrow.lastFrame > 20, {timeout: 20000})
          .then(() => check(true, 'a reload with the network off runs from the offline copy'),
                () => check(false, 'a reload with the network off runs from the offline copy'));
      // Offline, the music plays: the worklet is in the copy too.
      await visit.keyboard.press('y');
      await visit.waitForFunction(() => quillrow.played > 2000, {timeout: 10000})
          .then(() => check(true, 'offline, the disk plays its music'),
                () => check(false, 'offline, the disk plays its music'));
      const manifest = await visit.evaluate(async () => {
        const m = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
        return m.display + ' ' + m.orientation + ' ' + m.icons.length;
      });
      check(manifest === 'standalone landscape 2', 'the site is installable (manifest)', manifest);
      const kept = () => visit.evaluate(async () => {
        const names = {};
        for (const key of await caches.keys()) {
          names[key] = (await (await caches.open(key)).keys()).map((r) => r.url.replace(/^.*\//, ''));
        }
        return names;
      });
      // A reader of the disk is not made to download the maker.
      const disk = Object.values(await kept()).flat();
      check(disk.includes('quillrow.wasm') && disk.includes('sound-worklet.js') &&
                !disk.some((n) => /^(make|quillrow-make|fflate)/.test(n)),
            'the offline copy of the disk holds the disk and its worklet, not the maker', disk.join(' '));
      // A keys script in the address works offline as online.
      const scripted = await open('/index.html?keys=' + encodeURIComponent('n @200 down'));
      await scripted.waitForFunction(() => window.quillrow && quillrow.lastFrame > 250, {timeout: 30000})
          .then(() => check(true, 'index.html?keys=... runs offline'), () => check(false, 'index.html?keys=... runs offline'));
      await scripted.close();
      // The maker keeps its files; then a new build comes while only the disk is visited.
      host.down(false);
      const maker = await open('/make.html');
      await maker.waitForFunction(() => window.quillrowMaker && quillrowMaker.offline, {timeout: 60000})
          .catch(() => {});
      switchTo(next);
      await visit.reload();
      // Both pages say so, the disk and the maker left open. (A page behind
      // another gets no animation frames: the wait polls on a timer.)
      for (const [name, p] of [['the disk', visit], ['the maker', maker]]) {
        const offered = await p.waitForFunction(() => !document.getElementById('update').hidden,
                                                {timeout: 30000, polling: 200}).then(() => true, () => false);
        check(offered, 'a new build says "A new version is ready: reload" on ' + name);
      }
      await maker.close();
      // The older build's page asking to keep the maker now keeps nothing of the next build's.
      const answer = await visit.evaluate(() => new Promise((resolve) => {
        navigator.serviceWorker.addEventListener('message', (e) => resolve(String(e.data)), {once: true});
        navigator.serviceWorker.controller.postMessage('keep-maker');
        setTimeout(() => resolve('no answer'), 15000);
      }));
      const mixed = await visit.evaluate(async (version) => {
        const hit = await (await caches.open('quillrow-offline-' + version)).match('make.html');
        return !hit || (await hit.text()).includes('the next build');
      }, oldVersion);
      check(!mixed && answer.startsWith('maker-not-kept'),
            'the older build\'s copy never takes in the next build\'s files', answer);
      // Until then the page runs on one build's files.
      const before = await visit.evaluate(async () => (await (await fetch('index.html')).text()).includes('the next build'));
      await Promise.all([visit.waitForNavigation({timeout: 20000}).catch(() => {}), visit.click('#update-reload')]);
      await visit.waitForFunction(() => window.quillrow && quillrow.lastFrame > 2, {timeout: 20000});
      const after = await visit.evaluate(async () => (await (await fetch('index.html')).text()).includes('the next build'));
      check(!before && after, '"Reload" takes the new build, and only then', before + ' ' + after);
      // The server taken away and the browser's HTTP cache cleared: the maker still opens.
      const caches2 = await kept();
      const cdp = await visit.createCDPSession();
      await cdp.send('Network.clearBrowserCache');
      await cdp.detach();
      host.down(true);
      const offlineMaker = await open('/make.html');
      const opened = await offlineMaker.waitForFunction(() => window.quillrowMaker && quillrowMaker.ready,
                                                        {timeout: 60000}).then(() => true, () => false);
      check(opened, 'the maker opens offline after a new build', JSON.stringify(Object.keys(caches2)));
      await offlineMaker.close();
      const names = Object.keys(caches2);
      check(names.includes('quillrow-notes') && names.filter((n) => n.startsWith('quillrow-offline-')).length === 1,
            'a new build deletes only the disk\'s older copy, never another cache', names.join(' '));
      await visit.close();
    } finally {
      await context.close();
      host.close();
    }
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
