// The real page in headless Chromium, served on 127.0.0.1. Run by
// browser_test.sh, which makes the native reference files first.
import {createRequire} from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const require = createRequire(path.join(process.env.QUILLROW_NODE_MODULES, 'x.js'));
const puppeteer = require('puppeteer-core');

const arg = (name) => process.argv[process.argv.indexOf('--' + name) + 1];
const site = arg('site'), work = arg('work'), keys = arg('keys');
const snaps = arg('snaps').split(',').map(Number), frames = Number(arg('frames'));
const kSpeed = 10;  // the wall clock's pace, times real time

let passed = 0, failed = 0;
function check(ok, what, detail = '') {
  if (ok) passed++; else failed++;
  console.log((ok ? 'ok     ' : 'FAILED ') + what + (ok || !detail ? '' : ': ' + detail));
}

// The site and the reference files, the way a static host serves them.
const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.data': 'application/octet-stream', '.png': 'image/png'};
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  const root = url.pathname.startsWith('/reference/') ? work : site;
  const file = path.join(root, path.normalize(decodeURIComponent(url.pathname)));
  if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
  fs.createReadStream(file).pipe(res);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const base = 'http://127.0.0.1:' + server.address().port;

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-dev-shm-usage'],
});
const consoleErrors = [];
try {
  const page = await browser.newPage();
  page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
  page.on('pageerror', (e) => consoleErrors.push(String(e)));
  const untilFrame = (n, timeout = 60000) =>
      page.waitForFunction((n) => window.quillrow && quillrow.lastFrame >= n, {timeout}, n);
  const framesOn = async (n) => untilFrame((await page.evaluate(() => quillrow.lastFrame)) + n);
  // The canvas against a native snap, pixel for pixel: the number of pixels
  // that differ (-1 when the sizes do), or the canvas against a kept copy.
  const differsFromSnap = (frame, fromCanvas) => page.evaluate(async (frame, fromCanvas) => {
    const name = 'frame-' + String(frame).padStart(6, '0') + '.png';
    const blob = await (await fetch('/reference/' + name)).blob();
    const bitmap = await createImageBitmap(blob, {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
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
  }, frame, fromCanvas);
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
  check(consoleErrors.length === 0, 'the page logs no console error', consoleErrors.join(' | '));
} catch (e) {
  check(false, 'the browser test ran through', String(e));
} finally {
  await browser.close();
  server.close();
}
console.log(passed + ' passed, ' + failed + ' failed');
process.exit(failed ? 1 : 0);
