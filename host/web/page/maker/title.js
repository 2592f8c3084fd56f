// The title picture: drawn by the pack tool's `title` command, the code
// quillrow-title runs, never on a canvas here. The page only decodes an
// author's picture to RGB for it.
const encoder = new TextEncoder();

// The tool's title command: the names on their bars over `art` (an
// author's picture, RGB) or nothing else; the PNG and the tool's lines.
export function drawTitle(tool, art, names) {
  tool.removeTree('/title');
  tool.makeDirs('/title');
  tool.FS.writeFile('/title/labels.txt', encoder.encode(names.join('\n') + '\n'));
  const args = ['title', '/title/labels.txt', '/title/title.png', '/fonts'];
  if (art) {
    tool.FS.writeFile('/title/art.rgb', art.rgb);
    args.push('--art', '/title/art.rgb', art.width + 'x' + art.height);
  }
  const result = tool.run(args);
  return {png: result.code === 0 ? tool.FS.readFile('/title/title.png') : null, lines: result.lines};
}
// An author's picture as RGB for the art panel, decoded small whatever
// its own size.
export async function pictureArt(bytes) {
  const blob = new Blob([bytes]);
  // The size as shown, after the turn a camera records: the header's may
  // be the other way round.
  const url = URL.createObjectURL(blob);
  const image = new Image();
  try {
    await new Promise((resolve, reject) => {
      image.onload = resolve;
      image.onerror = () => reject(new Error('not a picture this browser reads'));
      image.src = url;
    });
  } finally {
    URL.revokeObjectURL(url);
  }
  const size = {width: image.naturalWidth, height: image.naturalHeight};
  // Twice the panel (128 x 199) where the picture covers it, which the
  // tool's averaging makes the most of; no larger, so it is quick to keep.
  const scale = Math.min(1, Math.max(2 * 199 / size.height, 2 * 128 / size.width));
  const width = Math.max(1, Math.round(size.width * scale)), height = Math.max(1, Math.round(size.height * scale));
  const bitmap = await createImageBitmap(blob, {resizeWidth: width, resizeHeight: height,
                                               resizeQuality: 'high', colorSpaceConversion: 'none'});
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const c = canvas.getContext('2d');
  c.fillStyle = '#000';
  c.fillRect(0, 0, width, height);
  c.drawImage(bitmap, 0, 0);
  bitmap.close();
  const rgba = c.getImageData(0, 0, width, height).data;
  const rgb = new Uint8Array(width * height * 3);
  for (let i = 0, o = 0; i < rgba.length; i += 4, o += 3) {
    rgb[o] = rgba[i];
    rgb[o + 1] = rgba[i + 1];
    rgb[o + 2] = rgba[i + 2];
  }
  return {width, height, rgb};
}
// Whether a PNG built as the title draws a menu that works: check's
// verdict has no warning or error on the picture.
export function titleProblems(tool, sources, png) {
  const trial = new Map(sources);
  trial.set('title.png', png);
  tool.writeTree('/try', trial);
  tool.removeTree('/try-out');
  const result = tool.run(['build', '/try', '/try-out']);
  return result.lines.filter((l) => /^(error|warning): "(title\.png|intro|PAL)"/.test(l));
}
// The names' bars over a whole picture: the tool draws them on the
// picture's own pixels, read back as RGB of the screen's size.
export function drawOver(tool, png, names) {
  tool.removeTree('/title-base');
  tool.makeDirs('/title-base');
  tool.FS.writeFile('/title-base/title.png', png);
  tool.removeTree('/title');
  tool.makeDirs('/title');
  tool.FS.writeFile('/title/labels.txt', encoder.encode(names.join('\n') + '\n'));
  const result = tool.run(['title', '/title/labels.txt', '/title/title.png', '/fonts', '--over',
                    '/title-base/title.png']);
  return {png: result.code === 0 ? tool.FS.readFile('/title/title.png') : null, lines: result.lines};
}
