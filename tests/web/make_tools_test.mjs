// The maker page's pack tool (quillrow-make.wasm) against the native
// quillrow-pack: the same commands on the same files give the same exit
// code, the same report and the same files, byte for byte. Covers what the
// page runs: extract, build (an indexed title kept, a true-colour title
// quantized, a review with an error), check (a module refused among them)
// and publish.
//   node make_tools_test.mjs NATIVE_BUILD WEB_BUILD WORK
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import zlib from 'node:zlib';

const [native, web, work] = process.argv.slice(2).map((p) => path.resolve(p));
fs.rmSync(work, {recursive: true, force: true});
fs.mkdirSync(work, {recursive: true});

let failed = 0;
function check(ok, what, detail = '') {
  if (!ok) failed++;
  console.log((ok ? 'ok     ' : 'FAILED ') + what + (ok || !detail ? '' : ': ' + detail));
}

// A 320x200 true-colour picture with far more colours than the palette has
// free: gradients and seeded noise, as a photo would give the quantizer.
function photoPng() {
  let seed = 12345;
  const random = () => (seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff;
  const rows = [];
  for (let y = 0; y < 200; y++) {
    const row = Buffer.alloc(1 + 320 * 3);
    for (let x = 0; x < 320; x++) {
      const n = random() * 40;
      row[1 + x * 3] = Math.min(255, (x * 255) / 319 * 0.8 + n);
      row[2 + x * 3] = Math.min(255, (y * 255) / 199 * 0.7 + n);
      row[3 + x * 3] = Math.min(255, 128 + 100 * Math.sin((x + y) / 23) * 0.9 + n / 2);
    }
    rows.push(row);
  }
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length);
    head.write(type, 4);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(Buffer.concat([Buffer.from(type), data])));
    return Buffer.concat([head, data, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(320, 0);
  header.writeUInt32BE(200, 4);
  header.set([8, 2, 0, 0, 0], 8);  // 8 bits, RGB
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
                        chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0))]);
}

// Every file under a directory, by its path in it.
function tree(dir) {
  const files = {};
  const walk = (sub) => {
    for (const name of fs.readdirSync(path.join(dir, sub)).sort()) {
      const rel = path.join(sub, name);
      if (fs.statSync(path.join(dir, rel)).isDirectory()) walk(rel);
      else files[rel] = fs.readFileSync(path.join(dir, rel));
    }
  };
  if (fs.existsSync(dir)) walk('');
  return files;
}

const require = createRequire(import.meta.url);
const QuillrowMake = require(path.join(web, 'site', 'quillrow-make.js'));
let out = [], err = [];
const make = await QuillrowMake({
  noInitialRun: true,
  wasmBinary: fs.readFileSync(path.join(web, 'site', 'quillrow-make.wasm')),
  print: (t) => out.push(t),
  printErr: (t) => err.push(t),
});
const FS = make.FS;

// Copies a native directory into the page's file system, and back.
function toPage(from, to) {
  FS.mkdirTree(to);
  for (const [rel, bytes] of Object.entries(tree(from))) {
    FS.mkdirTree(path.dirname(path.join(to, rel)));
    FS.writeFile(path.join(to, rel), bytes);
  }
}
function fromPage(from, to) {
  if (!FS.analyzePath(from).exists) return;
  fs.mkdirSync(to, {recursive: true});
  for (const name of FS.readdir(from)) {
    if (name === '.' || name === '..') continue;
    const p = path.join(from, name);
    if (FS.isDir(FS.stat(p).mode)) fromPage(p, path.join(to, name));
    else fs.writeFileSync(path.join(to, name), FS.readFile(p));
  }
}

// The command both ways, in directories of the same names: natively under
// WORK/native, in the page under /w. Inputs are copied to both first.
FS.mkdir('/w');
FS.chdir('/w');
const nativeDir = path.join(work, 'native'), pageCopy = path.join(work, 'page');
fs.mkdirSync(nativeDir);
function both(args, inputs, outputs, what) {
  for (const input of inputs) {
    fs.cpSync(path.join(work, 'inputs', input), path.join(nativeDir, input), {recursive: true});
    toPage(path.join(work, 'inputs', input), '/w/' + input);
  }
  const run = spawnSync(path.join(native, 'quillrow-pack'), args, {cwd: nativeDir, encoding: 'latin1'});
  const code = run.status, stdout = run.stdout, stderr = run.stderr;
  out = [], err = [];
  const pageCode = make.callMain(args);
  const lines = (t) => t.split('\n').filter(Boolean).join('\n');
  check(pageCode === code, what + ': exit code', `${pageCode}, natively ${code}`);
  check(out.join('\n') === lines(stdout), what + ': report', '\n' + out.join('\n') + '\nnatively\n' + stdout);
  check(err.join('\n') === lines(stderr), what + ': messages', err.join('\n') + ' / natively ' + stderr);
  for (const output of outputs) {
    const single = FS.analyzePath('/w/' + output).exists && !FS.isDir(FS.stat('/w/' + output).mode);
    if (single) {
      fs.mkdirSync(pageCopy, {recursive: true});
      fs.writeFileSync(path.join(pageCopy, output), FS.readFile('/w/' + output));
    } else {
      fromPage('/w/' + output, path.join(pageCopy, output));
    }
    const files = (dir) => (!single ? tree(dir) : fs.existsSync(dir) ? {[output]: fs.readFileSync(dir)} : {});
    const a = files(path.join(nativeDir, output)), b = files(path.join(pageCopy, output));
    const names = [...new Set([...Object.keys(a), ...Object.keys(b)])];
    const differ = names.filter((n) => !a[n] || !b[n] || !a[n].equals(b[n]));
    check(names.length > 0 && differ.length === 0, what + ': ' + output + ' the same, byte for byte',
          names.length ? 'differ: ' + differ.join(', ') : 'nothing written');
  }
  return code;
}

const inputs = path.join(work, 'inputs');
fs.cpSync(path.join(native, 'pack'), path.join(inputs, 'pack'), {recursive: true});
fs.copyFileSync(path.join(web, 'site', 'quillrow-disk.html'), path.join(inputs, 'disk.html'));
fs.mkdirSync(path.join(inputs, 'page'));
fs.copyFileSync(path.join(web, 'site', 'quillrow-disk.html'), path.join(inputs, 'page', 'disk.html'));

both(['extract', 'pack', 'sources'], ['pack'], ['sources'], 'extract the default pack');

// The extracted sources edited: a true-colour title, a review's body and a
// rating changed; then the same with an error in another review.
const edited = path.join(inputs, 'edited');
fs.cpSync(path.join(nativeDir, 'sources'), edited, {recursive: true});
fs.writeFileSync(path.join(edited, 'title.png'), photoPng());
const review = path.join(edited, 'reviews', '01.txt');
fs.writeFileSync(review, fs.readFileSync(review, 'latin1').replace(/^sound: \d+/m, 'sound: 12')
                             .replace('TURNIP TYCOON', 'TURNIP TYCOON DELUXE'), 'latin1');
check(both(['build', 'edited', 'built'], ['edited'], ['built'], 'build with a photo for a title') === 0,
      'the photo builds');
both(['check', 'built'], [], [], 'check the built pack');
both(['publish', 'built', 'disk.html', '--page', 'page/disk.html'], ['page'], ['disk.html'],
     'publish the built pack');

const broken = path.join(inputs, 'broken');
fs.cpSync(edited, broken, {recursive: true});
const third = path.join(broken, 'reviews', '03.txt');
fs.writeFileSync(third, fs.readFileSync(third, 'latin1').replace(/^design: \d+/m, 'design: lots'), 'latin1');
fs.writeFileSync(path.join(broken, 'music.mod'), Buffer.alloc(3000, 7));
check(both(['build', 'broken', 'not-built'], ['broken'], [], 'build with an error') === 1,
      'the error stops the build');

// A module the player refuses, in a pack otherwise whole.
const refused = path.join(inputs, 'refused');
fs.cpSync(path.join(nativeDir, 'built'), refused, {recursive: true});
fs.writeFileSync(path.join(refused, 'music'), Buffer.alloc(3000, 7));
both(['check', 'refused'], ['refused'], [], 'check a module the player refuses');

// ---- The title command: tools/title's drawing in the page's tool ----------------------------------
{
  // A 300 x 120 picture of stripes for the art panel, and names, one far too
  // long for its bar and one with a character the bar's font lacks.
  const art = Buffer.alloc(300 * 120 * 3);
  for (let i = 0; i < 300 * 120; i++) art.set([(i % 300) & 255, (i / 300 * 2) & 255, ((i % 300) >> 2) * 7 & 255], i * 3);
  const names = ['TURNIP TYCOON', 'A NAME SO LONG THAT NO BAR OF THE TITLE COULD EVER HOLD IT', 'NEKO \u732b',
                 'FOUR', 'FIVE', 'SIX', 'SEVEN', 'EIGHT', 'NINE', 'TEN'];
  FS.writeFile('/w/art.rgb', art);
  FS.writeFile('/w/labels.txt', names.join('\n') + '\n');
  out = [], err = [];
  const code = make.callMain(['title', '/w/labels.txt', '/w/title-art.png', '/fonts', '--art', '/w/art.rgb',
                              '300x120']);
  const sources = path.join(work, 'title-sources');
  spawnSync(path.join(native, 'quillrow-pack'), ['extract', path.join(native, 'pack'), sources]);
  fs.writeFileSync(path.join(sources, 'title.png'), FS.readFile('/w/title-art.png'));
  const built = spawnSync(path.join(native, 'quillrow-pack'), ['build', sources, path.join(work, 'title-pack')],
                          {encoding: 'utf8'});
  const trouble = (built.stdout + built.stderr).split('\n').filter((l) => /^(warning|error): "(intro|PAL)"/.test(l));
  check(code === 0 && built.status === 0 && trouble.length === 0,
        'a picture in the art panel makes a title the native build takes with no picture warning',
        err.join(' ') + trouble.join(' | '));
  check(out.some((l) => /name 2 .*longer than its bar/.test(l)) && out.some((l) => /name 3 .*U\+732B/.test(l)) &&
            !out.some((l) => /name (1|[4-9]|10) /.test(l)),
        'the title command warns of a name too long for its bar and of a character its font lacks, and of no other',
        out.join(' | '));
  // The names over a whole title: only the names' column changes.
  out = [], err = [];
  const over = make.callMain(['title', '/w/labels.txt', '/w/over.png', '/fonts', '--over', '/w/title-art.png']);
  check(over === 0, 'the title command draws names over a whole title', err.join(' '));
}

// ---- The characters command: each one the disk lacks or changes, at its line ---------------------
{
  const cases = [
    ['plain text', 'Nothing to say here.', []],
    ['the euro sign', 'Costs 5\u20ac.', ['error: "r.txt": line 2: character U+20AC (\u20ac) is not on the disk; write "EUR" instead']],
    ['a letter the disk has', 'Caf\u00e9 \u00fcber', []],
    ['curly quotes and an ellipsis', '\u201cHi\u201d\u2026',
     ['note: "r.txt": line 2: \u201c is written as "', 'note: "r.txt": line 2: \u201d is written as "',
      'note: "r.txt": line 2: \u2026 is written as ...']],
    ['a tab', 'a\tb', ['note: "r.txt": line 2: a tab is written as a space']],
    ['a byte that is not UTF-8', Buffer.from([0x41, 0xff]), ['error: "r.txt": line 2: a byte that is not UTF-8 (save the text as UTF-8)']],
  ];
  for (const [what, line, want] of cases) {
    FS.writeFile('/w/r.txt', Buffer.concat([Buffer.from('first line\n'), Buffer.from(line), Buffer.from('\nlast\n')]));
    out = [], err = [];
    const code = make.callMain(['characters', 'r.txt']);
    check(JSON.stringify(out) === JSON.stringify(want) && code === (want.some((l) => l.startsWith('error')) ? 1 : 0),
          'characters: ' + what, JSON.stringify(out) + ' ' + code);
  }
}

// ---- The maker's pure modules ----------------------------------------------------------------------
{
  const here = path.dirname(new URL(import.meta.url).pathname);
  const {pictureSize, zipRefusal} = await import(path.join(here, '../../host/web/page/maker/limits.js'));
  const {parseReview, reviewText, heading} = await import(path.join(here, '../../host/web/page/maker/review-source.js'));
  const u32 = (v) => [v >>> 24, (v >>> 16) & 255, (v >>> 8) & 255, v & 255];
  const le16 = (v) => [v & 255, v >> 8];
  const le24 = (v) => [v & 255, (v >> 8) & 255, v >> 16];
  // Headers as each format lays out a wide picture: width and height swapped
  // or read from the wrong place would let a pixel bomb through.
  const cases = [
    ['PNG', [0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, ...u32(20000), ...u32(300)],
     {type: 'png', width: 20000, height: 300}],
    ['GIF', [...Buffer.from('GIF89a'), ...le16(20000), ...le16(300), 0, 0, 0], {type: 'gif', width: 20000, height: 300}],
    ['JPEG', [0xff, 0xd8, 0xff, 0xe0, 0, 4, 0, 0, 0xff, 0xc2, 0, 11, 8, ...le16(300).reverse(), ...le16(20000).reverse(),
              3, 0, 0, 0, 0], {type: 'jpeg', width: 20000, height: 300}],
    ['WebP VP8X', [...Buffer.from('RIFF'), 0, 0, 0, 0, ...Buffer.from('WEBPVP8X'), 10, 0, 0, 0, 0, 0, 0, 0,
                   ...le24(19999), ...le24(299)], {type: 'webp', width: 20000, height: 300}],
    ['WebP VP8L', [...Buffer.from('RIFF'), 0, 0, 0, 0, ...Buffer.from('WEBPVP8L'), 5, 0, 0, 0, 0x2f,
                   ...(() => { const v = (16383) | (299 << 14); return [v & 255, (v >> 8) & 255, (v >> 16) & 255, v >>> 24]; })(),
                   0, 0, 0, 0, 0], {type: 'webp', width: 16384, height: 300}],
    ['text', [...Buffer.from('not a picture at all, just words')], null],
  ];
  for (const [name, bytes, want] of cases) {
    const got = pictureSize(Uint8Array.from(bytes));
    check(JSON.stringify(got) === JSON.stringify(want), 'a ' + name + ' header\'s declared size', JSON.stringify(got));
  }
  const fflate = require(path.join(web, 'site', 'fflate.js'));
  const zip = Buffer.from(fflate.zipSync({'reviews/01.txt': new Uint8Array(100)}, {level: 0}));
  check(zipRefusal(fflate, 'small.zip', zip) === '', 'a small zip is unpacked');
  zip.writeUInt32LE(1 << 30, zip.indexOf(Buffer.from([0x50, 0x4b, 1, 2])) + 24);
  check(/not unpacked/.test(zipRefusal(fflate, 'bomb.zip', zip)), 'a zip declaring 1 GiB is refused unpacked');
  const source = '# a note\ngraphics: 80\nsound: 70\nplayability: 60\ndesign: 50\noverall: 40\n---\n^TURNIP\nText.\n';
  const parsed = parseReview(source);
  check(reviewText(parsed) === source && heading(parsed.body) === 'TURNIP' && parsed.ratings.join() === '80,70,60,50,40',
        'a review source split into fields gives itself back', JSON.stringify(parsed));
}

console.log(failed ? `make tools: ${failed} FAILED` : 'make tools: the page\'s pack tool equals the native one');
process.exit(failed ? 1 : 0);
