// Files refused by what they declare, before anything is decoded or
// unpacked: a picture's size from its header, a file's or a zip's bytes.
// Pure: node tests it.

export const kMaxFileBytes = 64 << 20;    // no picture, module or pack of the disk comes near this
export const kMaxPixels = 64 << 20;       // a picture's declared width x height
export const kMaxSide = 8192;             // the title tool's own limit on a side
export const kMaxModuleBytes = 4 << 20;   // the largest module a build copies into a pack

// A picture's width and height as its header declares them, read before
// anything is decoded: PNG, GIF, JPEG and WebP. Null for anything else.
export function pictureSize(b) {
  const u32 = (k) => ((b[k] << 24) | (b[k + 1] << 16) | (b[k + 2] << 8) | b[k + 3]) >>> 0;
  const le16 = (k) => b[k] | (b[k + 1] << 8);
  if (b.length >= 24 && b[0] === 0x89 && b[1] === 0x50 && b[2] === 0x4e && b[3] === 0x47) {
    return {type: 'png', width: u32(16), height: u32(20)};
  }
  if (b.length >= 10 && b[0] === 0x47 && b[1] === 0x49 && b[2] === 0x46) {
    return {type: 'gif', width: le16(6), height: le16(8)};
  }
  if (b.length >= 30 && String.fromCharCode(...b.subarray(0, 4)) === 'RIFF' &&
      String.fromCharCode(...b.subarray(8, 12)) === 'WEBP') {
    const kind = String.fromCharCode(...b.subarray(12, 16));
    if (kind === 'VP8X') {
      return {type: 'webp', width: 1 + (b[24] | (b[25] << 8) | (b[26] << 16)),
              height: 1 + (b[27] | (b[28] << 8) | (b[29] << 16))};
    }
    if (kind === 'VP8L') {
      const bits = b[21] | (b[22] << 8) | (b[23] << 16) | (b[24] << 24);
      return {type: 'webp', width: 1 + (bits & 0x3fff), height: 1 + ((bits >>> 14) & 0x3fff)};
    }
    if (kind === 'VP8 ') return {type: 'webp', width: le16(26) & 0x3fff, height: le16(28) & 0x3fff};
    return null;
  }
  if (b.length >= 4 && b[0] === 0xff && b[1] === 0xd8) {
    // The first start-of-frame marker holds the size.
    for (let k = 2; k + 9 < b.length;) {
      if (b[k] !== 0xff) return null;
      const marker = b[k + 1];
      if (marker === 0xff) { k++; continue; }
      const length = (b[k + 2] << 8) | b[k + 3];
      if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
        return {type: 'jpeg', width: (b[k + 7] << 8) | b[k + 8], height: (b[k + 5] << 8) | b[k + 6]};
      }
      k += 2 + length;
    }
  }
  return null;
}
// Why a file of `size` bytes cannot be taken, or '' when it can.
export const tooBig = (name, size, limit) => size > limit ?
    name + ' is ' + (size / 1048576).toFixed(1) + ' MB, larger than any the disk can use (' +
    (limit / 1048576).toFixed(0) + ' MB at most); the work stays as it was.' : '';

// Why a zip cannot be unpacked, from the sizes its directory declares
// (fflate reads them without inflating anything), or '' when it can.
export function zipRefusal(fflate, name, bytes) {
  let total = 0, count = 0, over = '';
  fflate.unzipSync(bytes, {filter: (f) => {
    total += f.originalSize;
    count++;
    if (!over && f.originalSize > kMaxFileBytes) over = f.name;
    return false;
  }});
  if (!over && total <= kMaxFileBytes && count <= 1000) return '';
  return name + ' unpacks to ' + (over ? over + ', ' : '') + (total / 1048576).toFixed(0) + ' MB in ' +
         count + ' files, far more than a disk\u2019s sources; it was not unpacked.';
}
