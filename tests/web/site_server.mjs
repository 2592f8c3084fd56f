// The site the way a static host serves it, on 127.0.0.1, for the browser
// tests; and headless Chromium through puppeteer-core (installed by
// browser_modules.sh into QUILLROW_NODE_MODULES).
import {createRequire} from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.png': 'image/png', '.css': 'text/css', '.bin': 'application/octet-stream'};

// Serves `site`, and under each prefix of `more` ('/reference/' -> DIR) that
// directory. `down(true)` makes every request fail, as with no network at
// all: the browser's own offline switch leaves a service worker's fetches
// alone.
export async function serveSite(site, more = {}) {
  let networkDown = false;
  const server = http.createServer((req, res) => {
    if (networkDown) {
      req.socket.destroy();
      return;
    }
    const url = new URL(req.url, 'http://127.0.0.1');
    const prefix = Object.keys(more).find((p) => url.pathname.startsWith(p));
    const root = prefix ? more[prefix] : site;
    let file = path.join(root, path.normalize(decodeURIComponent(url.pathname)));
    if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
    if (!file.startsWith(root) || !fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    base: 'http://127.0.0.1:' + server.address().port,
    down: (on) => { networkDown = on; },
    close: () => server.close(),
  };
}

export const requireModule = createRequire(path.join(process.env.QUILLROW_NODE_MODULES, 'x.js'));

export function launchChromium() {
  return requireModule('puppeteer-core').launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-dev-shm-usage'],
  });
}
