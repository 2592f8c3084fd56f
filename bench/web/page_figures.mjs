// Figures of the page in headless Chromium (software compositing), served on
// 127.0.0.1: page load to first frame, the CPU of all Chromium processes
// while the program waits in its menu with the music playing, and the
// picture-to-sound offset of the frames shown meanwhile.
//
//   node bench/web/page_figures.mjs SITE_DIR NODE_MODULES_DIR [SECONDS]
//
// SITE_DIR is build-web/site; NODE_MODULES_DIR holds puppeteer-core (the web
// build's browser-test/node_modules after scripts/web.sh --test).
import {createRequire} from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const [siteArg, modules, secondsArg] = process.argv.slice(2);
const site = path.resolve(siteArg);
const seconds = Number(secondsArg || 20);
const require = createRequire(path.join(path.resolve(modules), 'x.js'));
const puppeteer = require('puppeteer-core');

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
const server = http.createServer((req, res) => {
  const file = path.join(site, path.normalize(new URL(req.url, 'http://x').pathname));
  if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory())
    return res.writeHead(404).end();
  res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
  fs.createReadStream(file).pipe(res);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = 'http://127.0.0.1:' + server.address().port + '/index.html';

// CPU ticks of a process and all its descendants.
function treeTicks(pid) {
  let total = 0;
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync('/proc/' + entry + '/stat', 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push({pid: Number(entry), ticks: Number(fields[11]) + Number(fields[12])});
    } catch (e) { /* gone */ }
  }
  const stack = [pid];
  const own = fs.readFileSync('/proc/' + pid + '/stat', 'utf8');
  const ownFields = own.slice(own.lastIndexOf(')') + 2).split(' ');
  total += Number(ownFields[11]) + Number(ownFields[12]);
  while (stack.length) {
    for (const child of children.get(stack.pop()) || []) {
      total += child.ticks;
      stack.push(child.pid);
    }
  }
  return total;
}

const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                        headless: true, args: ['--no-sandbox']});
try {
  const loads = [];
  for (let i = 0; i < 5; i++) {
    const page = await browser.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.quillrow && quillrow.firstFrameMs !== null);
    loads.push(await page.evaluate(() => quillrow.firstFrameMs));
    await page.close();
  }
  loads.sort((a, b) => a - b);
  console.log('page load to first frame: median ' + loads[2].toFixed(0) + ' ms (' +
              loads.map((t) => t.toFixed(0)).join(', ') + ')');

  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.quillrow && quillrow.firstFrameMs !== null);
  await page.keyboard.press('y');  // sound on; the key starts the page's sound
  await new Promise((r) => setTimeout(r, 12000));  // the question, fades and reveal
  await page.evaluate(() => { quillrow.offsets.length = 0; });
  const pid = browser.process().pid;
  const before = treeTicks(pid);
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const used = (treeTicks(pid) - before) / 100 / seconds;  // CLK_TCK is 100
  const s = await page.evaluate(() => ({offsets: quillrow.offsets.slice(), played: quillrow.played,
                                        handed: quillrow.handed, underruns: quillrow.underruns,
                                        frame: quillrow.lastFrame, audio: quillrow.audioState()}));
  console.log('idle menu with music, all Chromium processes: ' + (used * 100).toFixed(1) +
              '% of one core over ' + seconds + ' s');
  const o = s.offsets.sort((a, b) => a - b);
  const pick = (q) => o[Math.min(o.length - 1, Math.floor(q * o.length))];
  if (o.length)
    console.log('picture after its sound reaches the speakers: median ' + pick(0.5).toFixed(1) +
                ' ms, 5%-95% ' + pick(0.05).toFixed(1) + '..' + pick(0.95).toFixed(1) + ' ms, max ' +
                o[o.length - 1].toFixed(1) + ' ms over ' + o.length + ' frames');
  console.log('sound: ' + s.audio + ', ' + s.handed + ' samples handed, ' + s.played +
              ' played, ' + s.underruns + ' underruns; frame ' + s.frame);
} finally {
  await browser.close();
  server.close();
}
