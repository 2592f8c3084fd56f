// The page's pack tool (quillrow-make, the pack tool compiled to wasm): its
// commands run on files the page puts into its file system.

// The tool around an instance of the compiled module: `run(args)` gives the
// command's exit code and printed lines; the rest reads and writes its files.
export async function startTool(QuillrowMake) {
  let toolLines = [];
  const print = (text) => toolLines.push(text);
  const tool = await QuillrowMake({noInitialRun: true, print: print, printErr: print});
  function run(args) {
    toolLines = [];
    let code;
    try {
      code = tool.callMain(args);
    } catch (e) {
      // The program's exit() arrives as an exception carrying its status.
      if (e && typeof e.status === 'number') code = e.status;
      else throw e;
    }
    return {code: code, lines: toolLines.slice()};
  }
  function isDir(path) {
    try {
      return tool.FS.isDir(tool.FS.stat(path).mode);
    } catch (e) {
      return false;
    }
  }
  function removeTree(path) {
    if (!isDir(path)) return;
    for (const name of tool.FS.readdir(path)) {
      if (name === '.' || name === '..') continue;
      const child = path + '/' + name;
      if (isDir(child)) removeTree(child); else tool.FS.unlink(child);
    }
    tool.FS.rmdir(path);
  }
  function makeDirs(path) {
    let at = '';
    for (const part of path.split('/').filter(Boolean)) {
      at += '/' + part;
      if (!isDir(at)) tool.FS.mkdir(at);
    }
  }
  // Writes `files` (name -> bytes, names may hold a directory) under `dir`, fresh.
  function writeTree(dir, files) {
    removeTree(dir);
    makeDirs(dir);
    for (const [name, bytes] of files) {
      const slash = name.lastIndexOf('/');
      if (slash > 0) makeDirs(dir + '/' + name.slice(0, slash));
      tool.FS.writeFile(dir + '/' + name, bytes);
    }
  }
  function readTree(dir, prefix = '', out = new Map()) {
    if (!isDir(dir)) return out;
    for (const name of tool.FS.readdir(dir).sort()) {
      if (name === '.' || name === '..') continue;
      if (isDir(dir + '/' + name)) readTree(dir + '/' + name, prefix + name + '/', out);
      else out.set(prefix + name, tool.FS.readFile(dir + '/' + name));
    }
    return out;
  }
  // What a run printed so far, for a run that threw.
  const printed = () => toolLines.slice();
  return {FS: tool.FS, run, isDir, removeTree, makeDirs, writeTree, readTree, printed};
}
