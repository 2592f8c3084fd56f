// The one-file disk's own start: the program and the pack are carried in
// the page as base64 text of gzip-compressed records (a byte of name
// length, the name, its size as 32 bits little-endian, the bytes), unpacked
// by the browser's own DecompressionStream. It needs no server and no
// network: the disk runs opened from a file.
'use strict';

window.quillrowDisk = (function () {
  async function unpack(id) {
    const base64 = document.getElementById(id).textContent.trim();
    const raw = atob(base64);
    const packed = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) packed[i] = raw.charCodeAt(i);
    const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'));
    const all = new Uint8Array(await new Response(stream).arrayBuffer());
    const view = new DataView(all.buffer);
    const files = [];
    for (let at = 0; at < all.length;) {
      const length = all[at];
      const name = new TextDecoder().decode(all.subarray(at + 1, at + 1 + length));
      at += 1 + length;
      if (at + 4 > all.length) throw new Error('the disk is damaged');
      const size = view.getUint32(at, true);
      at += 4;
      if (at + size > all.length) throw new Error('the disk is damaged');
      files.push([name, all.slice(at, at + size)]);
      at += size;
    }
    return files;
  }
  const file = (files, name) => {
    const found = files.find((f) => f[0] === name);
    if (!found) throw new Error('the disk lacks ' + name);
    return found[1];
  };
  const program = unpack('disk-program');
  const url = (bytes) => URL.createObjectURL(new Blob([bytes], {type: 'text/javascript'}));
  return {
    pack: unpack('disk-pack'),
    worklet: program.then((files) => url(file(files, 'sound-worklet.js'))),
    // After the page's script: the program, with its code handed over whole.
    start() {
      program.then((files) => {
        Module.wasmBinary = file(files, 'quillrow.wasm');
        const script = document.createElement('script');
        script.src = url(file(files, 'quillrow.js'));
        document.body.appendChild(script);
      }).catch((e) => { document.getElementById('report').textContent = 'The disk cannot run: ' + e.message; });
    },
  };
})();
