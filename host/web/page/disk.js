// The one-file disk's own start: the program and the pack are carried in
// the page as base64 text of the records the page unpacks (see
// unpackRecords in quillrow-page.js). It needs no server and no network:
// the disk runs opened from a file.
'use strict';

window.quillrowDisk = {
  // The bytes carried in the script element `id`.
  bytes(id) {
    const raw = atob(document.getElementById(id).textContent.trim());
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  },
  // The program, with its code handed over whole.
  start(wasm, script) {
    Module.wasmBinary = wasm;
    const element = document.createElement('script');
    element.src = URL.createObjectURL(new Blob([script], {type: 'text/javascript'}));
    document.body.appendChild(element);
  },
};
