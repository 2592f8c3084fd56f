// The page's one reader of packed records (pack-records.js) against what
// the pack tool's writer made: the site's pack.bin and a published disk's
// pack are the native build's pack, file for file; the one-file disk's
// program is the site's; and records cut short are refused, not read as
// fewer files.
//   node pack_records_test.mjs NATIVE_BUILD WEB_BUILD WORK
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import url from 'node:url';
import zlib from 'node:zlib';

const [native, web, work] = process.argv.slice(2).map((p) => path.resolve(p));
fs.rmSync(work, {recursive: true, force: true});
fs.mkdirSync(work, {recursive: true});
const site = path.join(web, 'site');
const {kPackFileNames} = await import(url.pathToFileURL(path.join(site, 'pack-files.js')));
const unpackRecords = new Function(
    fs.readFileSync(path.join(site, 'pack-records.js'), 'utf8') + '\nreturn unpackRecords;')();

let failed = 0;
function check(ok, what, detail = '') {
  if (!ok) failed++;
  console.log((ok ? 'ok     ' : 'FAILED ') + what + (ok || !detail ? '' : ': ' + detail));
}

// The records `packed` unpack to exactly `names`, in order, each with the
// bytes of the file of that name in `dir`.
async function same(packed, names, dir, what) {
  let files;
  try {
    files = await unpackRecords(packed);
  } catch (error) {
    return check(false, what + ' unpacks', error.message);
  }
  const got = [...files.keys()];
  check(got.join(' ') === names.join(' '), what + ': the files in order', got.join(' '));
  const differ = names.filter((n) => !files.get(n) || !Buffer.from(files.get(n)).equals(fs.readFileSync(path.join(dir, n))));
  check(differ.length === 0, what + ': every file byte for byte', 'differ: ' + differ.join(' '));
}

// The base64 a disk's page holds in the script element `id`.
function carried(html, id) {
  const found = new RegExp('id="' + id + '">([^<]*)</script>').exec(html);
  return Buffer.from(found ? found[1].trim() : '', 'base64');
}

const pack = path.join(native, 'pack');
await same(fs.readFileSync(path.join(site, 'pack.bin')), kPackFileNames, pack, 'the site\'s pack.bin');

const disk = path.join(work, 'disk.html');
const published = spawnSync(path.join(native, 'quillrow-pack'),
                            ['publish', pack, disk, '--page', path.join(site, 'quillrow-disk.html')], {encoding: 'utf8'});
check(published.status === 0, 'publish the native pack', published.stderr);
const disks = [disk, path.join(site, 'quillrow-2.html')].filter((f) => fs.existsSync(f));
for (const file of disks) {
  const html = fs.readFileSync(file, 'latin1');
  await same(carried(html, 'disk-pack'), kPackFileNames, pack, path.basename(file) + '\'s pack');
  await same(carried(html, 'disk-program'), ['quillrow.js', 'quillrow.wasm', 'sound-worklet.js'], site,
       path.basename(file) + '\'s program');
}

// Cut short: the compressed stream, or whole records compressed again
// without their last bytes.
const packed = fs.readFileSync(path.join(site, 'pack.bin'));
const records = zlib.gunzipSync(packed);
const cuts = [
  ['the stream cut in half', packed.subarray(0, packed.length >> 1)],
  ['the stream without its last byte', packed.subarray(0, packed.length - 1)],
  ['the last file without its last byte', zlib.gzipSync(records.subarray(0, records.length - 1))],
  ['a name without its size', zlib.gzipSync(Buffer.from([3, 80, 65, 76, 0]))],
];
for (const [what, bytes] of cuts) {
  let outcome;
  try {
    outcome = 'read as ' + (await unpackRecords(bytes)).size + ' files';
  } catch (error) {
    outcome = 'refused';
  }
  check(outcome === 'refused', what + ' is refused', outcome);
}

console.log(failed ? `pack records: ${failed} FAILED` : 'pack records: the page reads what the tool writes');
process.exit(failed ? 1 : 0);
