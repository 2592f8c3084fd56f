// Files an author opens or drops: which of them are sources, and the
// sources under the names the page edits them by.
import {reviewFile} from './review-source.js';

// Sources are told by their reviews folder, perhaps under a folder of
// their own: the path before "reviews/", or null for a pack.
export function sourcesRoot(files) {
  for (const name of files.keys()) {
    const m = /^(.*\/)?reviews\/[^/]+$/.exec(name);
    if (m) return m[1] || '';
  }
  return [...files.keys()].some((n) => /(^|\/)title\.png$/i.test(n)) ? '' : null;
}
// The files of sources as build picks them (the title: title.png in any
// spelling, else the only PNG; the music: music.mod, else the only module,
// else music/score.txt composed by the tool; the reviews: the .txt files
// of reviews/ in name order), under the names the page edits them by.
// A string says why they are not sources build can take.
export function sourcesAsBuildTakesThem(tool, files, root) {
  const top = [...files.keys()].filter((n) => n.startsWith(root) && !n.slice(root.length).includes('/'));
  const pick = (name, ext) => {
    const named = top.find((n) => n.slice(root.length).toLowerCase() === name);
    if (named) return named;
    const all = top.filter((n) => n.toLowerCase().endsWith(ext));
    return all.length === 1 ? all[0] : null;
  };
  const found = new Map();
  const title = pick('title.png', '.png');
  if (!title) return 'no title picture (title.png, or one PNG beside the reviews)';
  found.set('title.png', files.get(title));
  const music = pick('music.mod', '.mod');
  const score = files.get(root + 'music/score.txt');
  if (music) {
    found.set('music.mod', files.get(music));
  } else if (score) {
    // A score: the tool composes it into the module build would make of it.
    tool.removeTree('/score');
    tool.makeDirs('/score');
    tool.FS.writeFile('/score/score.txt', score);
    const composed = tool.run(['compose', '/score/score.txt', '/score/music.mod']);
    if (composed.code !== 0) return 'music/score.txt: ' + composed.lines.join(' ');
    found.set('music.mod', tool.FS.readFile('/score/music.mod'));
  } else {
    return 'no music (music.mod, one module, or music/score.txt)';
  }
  const reviewNames = [...files.keys()].filter((n) => n.startsWith(root + 'reviews/') &&
      !n.slice(root.length + 8).includes('/') && n.toLowerCase().endsWith('.txt')).sort();
  if (reviewNames.length !== 10) return 'reviews/ holds ' + reviewNames.length + ' .txt files; a pack has ten';
  reviewNames.forEach((n, k) => found.set(reviewFile(k), files.get(n)));
  const labels = files.get(root + 'labels.txt');
  if (labels) found.set('labels.txt', labels);
  return found;
}

// A dropped folder's files, with their paths.
export async function dropped(items) {
  const out = [];
  const walk = async (entry, path) => {
    if (entry.isFile) {
      out.push({path: path + entry.name, file: await new Promise((ok, fail) => entry.file(ok, fail))});
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      for (;;) {
        const batch = await new Promise((ok, fail) => reader.readEntries(ok, fail));
        if (!batch.length) break;
        for (const child of batch) await walk(child, path + entry.name + '/');
      }
    }
  };
  for (const item of [...items]) {
    const entry = item.webkitGetAsEntry && item.webkitGetAsEntry();
    const file = entry ? null : item.getAsFile();
    if (entry) await walk(entry, ''); else if (file) out.push({path: file.name, file: file});
  }
  return out;
}

// The pack inside a one-file disk: the records in its one element of the
// disk's own kind, unpacked no further than `limit` bytes. A string says
// why the file is not a disk that can be opened.
const kDiskPack = /<script type="application\/x-quillrow-pack" id="disk-pack">([A-Za-z0-9+/=\s]*)<\/script>/g;
export async function diskPack(html, limit) {
  const found = [...html.matchAll(kDiskPack)];
  if (found.length !== 1) return 'it is not a one-file disk (it holds no disk\u2019s pack)';
  let packed;
  try {
    packed = Uint8Array.from(atob(found[0][1].replace(/\s+/g, '')), (c) => c.charCodeAt(0));
  } catch (e) {
    return 'its pack is damaged';
  }
  const reader = new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip')).getReader();
  const chunks = [];
  let size = 0;
  try {
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      size += value.length;
      if (size > limit) {
        reader.cancel();
        return 'its pack unpacks to more than any disk holds';
      }
      chunks.push(value);
    }
  } catch (e) {
    return 'its pack is damaged';
  }
  const all = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) all.set(chunk, at), at += chunk.length;
  // Records: a byte of name length, the name, the size as 32 bits
  // little-endian, the bytes.
  const view = new DataView(all.buffer);
  const files = new Map();
  for (at = 0; at < all.length;) {
    const length = all[at];
    const name = new TextDecoder().decode(all.subarray(at + 1, at + 1 + length));
    at += 1 + length;
    if (at + 4 > all.length) return 'its pack is damaged';
    const bytes = view.getUint32(at, true);
    at += 4;
    if (at + bytes > all.length) return 'its pack is damaged';
    files.set(name, all.slice(at, at + bytes));
    at += bytes;
  }
  return files;
}
