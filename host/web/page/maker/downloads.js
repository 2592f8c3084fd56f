// Taking the work away: the bytes handed to the browser as a download,
// and the zips, which carry a fixed time so the same files always give
// the same zip.
const kZipTime = new Date(2000, 0, 1, 12, 0, 0);

// `hooks.download`, set by a test harness, takes the download instead.
export function hand(hooks, name, bytes, type) {
  if (hooks && hooks.download) {
    hooks.download(name, bytes);
    return;
  }
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([bytes], {type: type}));
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

export function zip(files) {
  const entries = {};
  for (const [name, bytes] of files) entries[name] = [bytes, {mtime: kZipTime}];
  return fflate.zipSync(entries, {level: 9, mtime: kZipTime});
}

// The three downloads' buttons. `env`: ready() true once the pack built in
// the tool's /out is fit to take (checked again if a pause is pending),
// tool() the page's pack tool, sources() the files of the sources zip, and
// taken() once the sources went. Gives the sources' download, for Ctrl+S.
export function wireDownloads(env, hooks) {
  const $ = (id) => document.getElementById(id);
  let diskPage = null;
  $('get-disk').onclick = async () => {
    if (!env.ready()) return;
    const tool = env.tool();
    $('take-note').textContent = 'Making the disk\u2026';
    try {
      if (!diskPage) {
        const response = await fetch('quillrow-disk.html');
        if (!response.ok) throw new Error('quillrow-disk.html: ' + response.status);
        diskPage = new Uint8Array(await response.arrayBuffer());
      }
    } catch (e) {
      $('take-note').textContent = 'The disk\u2019s page could not be fetched: ' + e.message;
      return;
    }
    tool.FS.writeFile('/quillrow-disk.html', diskPage);
    try { tool.FS.unlink('/disk.html'); } catch (e) { /* none yet */ }
    const result = tool.run(['publish', '/out', '/disk.html', '--page', '/quillrow-disk.html']);
    if (result.code !== 0) {
      $('take-note').textContent = result.lines.join('\n');
      return;
    }
    hand(hooks, 'quillrow-disk.html', tool.FS.readFile('/disk.html'), 'text/html');
    $('take-note').textContent = '';
  };
  $('get-pack').onclick = () => {
    if (env.ready()) hand(hooks, 'quillrow-pack.zip', zip(env.tool().readTree('/out')), 'application/zip');
  };
  // Taken with errors too: the sources are the author's work, not a disk.
  function takeSources() {
    hand(hooks, 'quillrow-sources.zip', zip(env.sources()), 'application/zip');
    env.taken();
  }
  $('get-sources').onclick = takeSources;
  $('trouble-sources').onclick = takeSources;
  return takeSources;
}
