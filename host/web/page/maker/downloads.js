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
