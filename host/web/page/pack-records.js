// Files travel as records (a byte of name length, the name, the size as 32
// bits little-endian, the bytes), the whole gzip-compressed, unpacked by the
// browser's own DecompressionStream: the site's pack.bin, the one-file
// disk's program and pack, and the maker's default pack. `packed` is the
// bytes or a promise of them; the answer is a Map of name to bytes.
'use strict';

async function unpackRecords(packed) {
  const stream = new Blob([await packed]).stream().pipeThrough(new DecompressionStream('gzip'));
  const all = new Uint8Array(await new Response(stream).arrayBuffer());
  const view = new DataView(all.buffer);
  const files = new Map();
  for (let at = 0; at < all.length;) {
    const length = all[at];
    const name = new TextDecoder().decode(all.subarray(at + 1, at + 1 + length));
    at += 1 + length;
    const size = at + 4 <= all.length ? view.getUint32(at, true) : -1;
    at += 4;
    if (size < 0 || at + size > all.length) throw new Error('the files are damaged');
    files.set(name, all.slice(at, at + size));
    at += size;
  }
  return files;
}
