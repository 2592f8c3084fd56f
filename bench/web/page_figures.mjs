// Figures of the page in headless Chromium (software compositing), served on
// 127.0.0.1: page load to first frame, the CPU of all Chromium processes
// while the program waits in its menu with the music playing, against a
// bare page that redraws a canvas of the same size every animation frame
// (in a second Chromium measured over the same seconds, so the machine's
// load falls on both),
// and the picture-to-sound offset of the frames shown meanwhile. Then the
// one-file disk opened from a file with no network: from "y" to its sound's
// samples at the output; and a tab hidden behind another: the CPU over
// HIDDEN seconds, against the same browser with the other tab alone, and
// the frames queued meanwhile.
//
//   node bench/web/page_figures.mjs SITE_DIR NODE_MODULES_DIR [SECONDS [HIDDEN]]
//
// SITE_DIR is build-web/site; NODE_MODULES_DIR holds puppeteer-core (the web
// build's browser-test/node_modules after scripts/web.sh --test).
import {createRequire} from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import {treeTicks} from './process_cpu.mjs';

const [siteArg, modules, secondsArg, hiddenArg] = process.argv.slice(2);
const hiddenSeconds = Number(hiddenArg || 60);
const site = path.resolve(siteArg);
const seconds = Number(secondsArg || 20);
const require = createRequire(path.join(path.resolve(modules), 'x.js'));
const puppeteer = require('puppeteer-core');

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
// The yardsticks: a 320x200 canvas, shown as large as the page's, given a
// whole new picture at every animation frame; with "#sound" it also plays a
// quiet tone, started by a key as the page's sound is, since the page in its
// menu both shows and sounds.
const kBareCanvas = `<!doctype html><body style="margin:0;background:#111">
<canvas id=c width=320 height=200 style="width:min(96vw,120vh);image-rendering:pixelated"></canvas>
<script>const c=document.getElementById('c').getContext('2d');const img=c.createImageData(320,200);
let n=0;(function draw(){const d=new Uint32Array(img.data.buffer);d.fill(0xff000000|(n++&255));
c.putImageData(img,0,0);requestAnimationFrame(draw);})();
if(location.hash==='#sound'){const a=new AudioContext(),o=a.createOscillator(),g=a.createGain();
g.gain.value=0.1;o.connect(g).connect(a.destination);o.start();document.onkeydown=()=>a.resume();}</script>`;
const server = http.createServer((req, res) => {
  if (req.url === '/bare-canvas.html') return res.writeHead(200, {'Content-Type': 'text/html'}).end(kBareCanvas);
  const file = path.join(site, path.normalize(new URL(req.url, 'http://x').pathname));
  if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory())
    return res.writeHead(404).end();
  res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
  fs.createReadStream(file).pipe(res);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const base = 'http://127.0.0.1:' + server.address().port;
const url = base + '/index.html';

const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                        headless: true, args: ['--no-sandbox']});
const spread = (values) => {
  const v = [...values].sort((a, b) => a - b);
  return {min: v[0], median: v[v.length >> 1], max: v[v.length - 1]};
};
const show = (f, digits = 0) =>
  'median ' + f.median.toFixed(digits) + ' (min ' + f.min.toFixed(digits) + ', max ' + f.max.toFixed(digits) + ')';
// The share of one core each browser's processes use over `ms`.
async function cpuOver(ms, browsers) {
  const before = browsers.map((b) => treeTicks(b.process().pid));
  await new Promise((r) => setTimeout(r, ms));
  return browsers.map((b, k) => (treeTicks(b.process().pid) - before[k]) / 100 / (ms / 1000) * 100);
}
try {
  const loads = [];
  for (let i = 0; i < 9; i++) {
    const page = await browser.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.quillrow && quillrow.firstFrameMs !== null);
    loads.push(await page.evaluate(() => quillrow.firstFrameMs));
    await page.close();
  }
  console.log('page load to first frame, nine loads: ' + show(spread(loads)) + ' ms');

  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.quillrow && quillrow.firstFrameMs !== null);
  await page.keyboard.press('y');  // sound on; the key starts the page's sound
  await new Promise((r) => setTimeout(r, 12000));  // the question, fades and reveal
  await page.evaluate(() => { quillrow.offsets.length = 0; });
  const start = await page.evaluate(() => [quillrow.posts, quillrow.lastFrame]);
  // The yardsticks in browsers of their own, measured over the same seconds.
  const yardsticks = [];
  for (const hash of ['#sound', '']) {
    const other = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                          headless: true, args: ['--no-sandbox']});
    const bare = await other.newPage();
    await bare.goto(base + '/bare-canvas.html' + hash);
    await bare.keyboard.press('y');
    yardsticks.push(other);
  }
  await new Promise((r) => setTimeout(r, 1000));
  const rounds = 5, turn = seconds * 1000 / rounds;
  const ours = [], bareSound = [], bare = [], buffered = [];
  for (let round = 0; round < rounds; round++) {
    const until = Date.now() + turn;
    const sampling = (async () => {
      while (Date.now() < until) {
        await new Promise((r) => setTimeout(r, 200));
        buffered.push(await page.evaluate(() => (quillrow.handed - quillrow.played) / 12.175));
      }
    })();
    const [a, b, c] = await cpuOver(turn, [browser, ...yardsticks]);
    ours.push(a);
    bareSound.push(b);
    bare.push(c);
    await sampling;
  }
  for (const other of yardsticks) await other.close();
  const s = await page.evaluate(() => ({posts: quillrow.posts, offsets: quillrow.offsets.slice(), played: quillrow.played,
                                        handed: quillrow.handed, underruns: quillrow.underruns,
                                        frame: quillrow.lastFrame, audio: quillrow.audioState()}));
  const o = spread(ours), bs = spread(bareSound), b = spread(bare);
  console.log('idle menu with music, all Chromium processes, % of one core over ' + rounds + ' turns of ' +
              (turn / 1000).toFixed(0) + ' s: ' + show(o, 1));
  console.log('a bare canvas redrawn every animation frame with a tone playing: ' + show(bs, 1));
  console.log('the same canvas, silent: ' + show(b, 1));
  const ratios = ours.map((v, k) => v / bareSound[k]);
  console.log('the page against the canvas with a tone: ' + show(spread(ratios), 2) + 'x (each turn); ' +
              'against the silent canvas ' + (o.median / b.median).toFixed(2) + 'x (medians)');
  const offsets = spread(s.offsets.length ? s.offsets : [0]);
  console.log('picture after its sound reaches the speakers: ' + show(offsets, 1) + ' ms over ' +
              s.offsets.length + ' frames');
  console.log('sound handed but not played: ' + show(spread(buffered)) + ' ms (the pace holds 50 ms)');
  console.log('sound: ' + s.audio + ', ' + s.handed + ' samples handed, ' + s.played +
              ' played, ' + s.underruns + ' underruns; frame ' + s.frame + ', ' +
              ((s.posts - start[0]) / (s.frame - start[1])).toFixed(2) + ' posts a frame');
  // The one-file disk from a file, the network off: "y" typed once the
  // question has faded in (frame 105: the program reads its key there) to
  // the program's first samples and to the first of them at the output. The
  // program fades the question out (60 frames, 856 ms) before its music.
  const toSound = [], toHanded = [];
  for (let i = 0; i < 5; i++) {
    const disk = await browser.newPage();
    await disk.setOfflineMode(true);
    await disk.goto('file://' + path.join(site, 'quillrow-2.html'));
    await disk.waitForFunction(() => window.quillrow && quillrow.lastFrame >= 105, {polling: 5});
    const start = Date.now();
    await disk.keyboard.press('y');
    await disk.waitForFunction(() => quillrow.handed > 0, {timeout: 10000, polling: 5});
    toHanded.push(Date.now() - start);
    await disk.waitForFunction(() => quillrow.played > 0, {timeout: 10000, polling: 5});
    toSound.push(Date.now() - start);
    await disk.close();
  }
  console.log('one-file disk from file://, five opens: "y" at the question to the program\'s first samples ' +
              show(spread(toHanded)) + ' ms, to samples at the output ' + show(spread(toSound)) + ' ms');

  // A hidden tab, with music: the page pauses. The tab goes behind another,
  // as a reader's does, so the browser hides it too.
  const hiddenPage = await browser.newPage();
  await page.close();
  await hiddenPage.bringToFront();
  await hiddenPage.goto(url);
  await hiddenPage.waitForFunction(() => window.quillrow && quillrow.firstFrameMs !== null);
  await hiddenPage.keyboard.press('y');
  await new Promise((r) => setTimeout(r, 8000));
  const front = await browser.newPage();
  await front.bringToFront();
  await hiddenPage.waitForFunction(() => document.visibilityState === 'hidden');
  await new Promise((r) => setTimeout(r, 1000));
  const frameBefore = await hiddenPage.evaluate(() => quillrow.lastFrame);
  const [hiddenCpu] = await cpuOver(hiddenSeconds * 1000, [browser]);
  const h = await hiddenPage.evaluate(() => [quillrow.lastFrame, quillrow.queued(), quillrow.audioState()]);
  // The yardstick: the same browser with the blank tab in front and the disk
  // closed. The closed page's processes go first: ticks of a process gone
  // would be lost.
  await hiddenPage.close();
  await new Promise((r) => setTimeout(r, 3000));
  const [emptyCpu] = await cpuOver(hiddenSeconds * 1000, [browser]);
  console.log('hidden ' + hiddenSeconds + ' s behind a blank tab: all Chromium processes ' + hiddenCpu.toFixed(2) +
              '% of one core, the same browser with the blank tab alone ' + emptyCpu.toFixed(2) + '%: the page ' +
              (hiddenCpu - emptyCpu).toFixed(2) + '%; ' + (h[0] - frameBefore) + ' frames shown, ' + h[1] +
              ' queued, sound ' + h[2]);
} finally {
  await browser.close();
  server.close();
}
