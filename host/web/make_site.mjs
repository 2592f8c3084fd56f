// The site's parts that follow from the built program: the page's script
// joined from its parts (quillrow-page.js), the default pack
// beside the page (pack.bin), the offline copy's service worker with the build's
// version, and the one-file disk's page that `quillrow-pack publish` fills
// with a pack.
//
//   node make_site.mjs PAGE_SOURCE_DIR SITE_DIR PACK_DIR PAGE_CONSTANTS_JS
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const [pageDir, site, packDir, constantsJs] = process.argv.slice(2);
const read = (...parts) => fs.readFileSync(path.join(...parts));

// The page's script, joined from its parts in the order of their numbers,
// after the constants it shares with the program, the records' reader and
// the offline copy's updates: one script, since each more one holds up the
// first frame.
const pageParts = fs.readdirSync(path.join(pageDir, 'quillrow-page')).filter((n) => /^\d+-[a-z-]+\.js$/.test(n))
    .sort((a, b) => parseInt(a) - parseInt(b));
fs.writeFileSync(path.join(site, 'quillrow-page.js'),
                 ["'use strict';\n", read(constantsJs).toString(), read(pageDir, 'pack-records.js').toString(),
                  read(pageDir, 'site-update.js').toString(),
                  ...pageParts.map((n) => read(pageDir, 'quillrow-page', n).toString())].join(''));

// Files as the page unpacks them, written by the pack tool's own writer:
// the maker page's build of it, run here on copies in its file system.
const {createRequire} = await import('node:module');
const said = [];
const tool = await createRequire(import.meta.url)(path.join(site, 'quillrow-make.js'))({
  noInitialRun: true,
  wasmBinary: read(site, 'quillrow-make.wasm'),
  print: (text) => said.push(text),
  printErr: (text) => said.push(text),
});
function packTool(...args) {
  said.length = 0;
  const code = tool.callMain(args);
  if (code !== 0) throw new Error('quillrow-pack ' + args.join(' ') + ': ' + said.join('\n'));
  return said.join('\n');
}
let copies = 0;
// The records of the files `names` of `dir`; with none, the pack's files
// that `dir` holds.
function records(dir, names = []) {
  const into = '/records-' + ++copies;
  tool.FS.mkdir(into);
  for (const name of names.length ? names : dir ? fs.readdirSync(dir) : []) {
    if (fs.statSync(path.join(dir, name)).isFile()) tool.FS.writeFile(into + '/' + name, read(dir, name));
  }
  packTool('records', into, into + '.bin', ...names);
  return Buffer.from(tool.FS.readFile(into + '.bin'));
}

// The default pack beside the page, in one file; a file the pack lacks is
// left out, and the program says which.
fs.writeFileSync(path.join(site, 'pack.bin'), records(packDir));

// Every file a visit fetches, under a version that changes with any of them.
// The maker page's are kept apart, with the disk's page it publishes with,
// which follows from the others: by a rule, so a file the maker comes to
// need is kept without a word here. The rule: make.*, everything under
// maker/, the maker's tool, fflate, the pack's names and records, and the
// offline copy's updates.
const files = ['index.html', 'quillrow-page.js', 'quillrow.js', 'quillrow.wasm', 'sound-worklet.js',
               'manifest.webmanifest', 'icon-192.png', 'icon-512.png', 'pack.bin'];
const walk = (dir) => fs.readdirSync(path.join(site, dir), {withFileTypes: true}).flatMap((e) =>
  e.isDirectory() ? walk(path.posix.join(dir, e.name)) : [path.posix.join(dir, e.name)]);
const makerFiles = walk('.').map((f) => f.replace(/^\.\//, '')).filter((f) =>
  /^(make\.[^/]+|maker\/.+|quillrow-make\.[^/]+|fflate\.js|pack-files\.js|pack-records\.js|site-update\.js)$/.test(f)).sort();
const hash = crypto.createHash('sha256');
for (const f of [...files, ...makerFiles]) hash.update(f).update(read(site, f));
const version = hash.digest('hex').slice(0, 16);
fs.writeFileSync(path.join(site, 'sw.js'), read(pageDir, 'sw.js').toString()
    .replace('@VERSION@', version).replace('@FILES@', JSON.stringify(['./', ...files]))
    .replace('@MAKER_FILES@', JSON.stringify([...makerFiles, 'quillrow-disk.html'])));

const inline = (text) => {
  if (/<\/script/i.test(text)) throw new Error('a script holds </script');
  return '<script>\n' + text + '</script>';
};
const program = records(site, ['quillrow.js', 'quillrow.wasm', 'sound-worklet.js']).toString('base64');
let html = read(site, 'index.html').toString();
const replace = (from, to) => {
  if (!html.includes(from)) throw new Error('index.html lacks ' + from);
  html = html.replace(from, () => to);
};
replace('<link rel="icon" href="icon-192.png">', '<link rel="icon" href="data:,">');
replace('<link rel="manifest" href="manifest.webmanifest">\n', '');
html = html.replace(/<link rel="preload"[^>]*>\n/g, '');
replace('<script src="quillrow-page.js"></script>',
        '<script type="application/x-quillrow-pack" id="disk-pack">' + packTool('records', '--marker') +
        '</script>\n' +
        '<script type="application/x-quillrow-program" id="disk-program">' + program + '</script>\n' +
        inline(read(pageDir, 'disk.js').toString()) + '\n' + inline(read(site, 'quillrow-page.js').toString()));
// The page starts the disk's program itself.
replace('<script src="quillrow.js" async></script>\n', '');
fs.writeFileSync(path.join(site, 'quillrow-disk.html'), html);
console.log('site: version ' + version + ', one-file disk page ' + html.length + ' bytes before its pack');
