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
// The files of sources as build takes them, asked of the tool's `sources`
// (build's own choice of title, music and reviews), under the names the
// page edits them by; a score is composed into the module build would make
// of it. A string says why they are not sources build can take.
export function sourcesAsBuildTakesThem(tool, files, root) {
  const within = new Map();
  for (const [name, bytes] of files) {
    const inner = name.slice(root.length);
    // Only paths that stay inside the folder the tool is given.
    if (name.startsWith(root) && inner.split('/').every((part) => part && part !== '.' && part !== '..')) {
      within.set(inner, bytes);
    }
  }
  try {
    tool.writeTree('/open', within);
  } catch (e) {
    return 'their names cannot stand together as files (a file and a folder of one name)';
  }
  const taken = tool.run(['sources', '/open']);
  if (taken.code !== 0) {
    return taken.lines.filter((l) => l.startsWith('error: ')).map((l) => l.slice(7)).join('; ') ||
           'the tool could not say which files a build takes';
  }
  const found = new Map();
  for (const line of taken.lines) {
    const m = /^(title|module|score|review (\d+)) (.*)$/.exec(line);
    if (!m) continue;
    const bytes = within.get(m[3]);
    if (m[1] === 'title') {
      found.set('title.png', bytes);
    } else if (m[1] === 'module') {
      found.set('music.mod', bytes);
    } else if (m[1] === 'score') {
      tool.removeTree('/score');
      tool.makeDirs('/score');
      tool.FS.writeFile('/score/score.txt', bytes);
      const composed = tool.run(['compose', '/score/score.txt', '/score/music.mod']);
      if (composed.code !== 0) return m[3] + ': ' + composed.lines.join(' ');
      found.set('music.mod', tool.FS.readFile('/score/music.mod'));
    } else {
      found.set(reviewFile(Number(m[2]) - 1), bytes);
    }
  }
  tool.removeTree('/open');
  // The names on the title, which the title generator reads beside the sources.
  const labels = within.get('labels.txt');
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
