// The page's offline copy: every file of the site is kept in a cache named
// by the build, so a second visit runs without the network. The disk's files
// are kept at the first visit; the maker's, much larger, once the maker page
// asks ('keep-maker'), so a reader of the disk never downloads the maker. A
// new build keeps the maker's files for whoever had kept them.
//
// Each page runs on one build's files: a new build's worker waits, its copy
// whole, until the page that the old one serves asks it to take over
// ('skip-waiting', the "Reload" of "A new version is ready") or every such
// page is closed. Only then are the older copies deleted, and only ours.
// The build writes the version and the lists.
'use strict';

const VERSION = '@VERSION@';
const FILES = @FILES@;
const MAKER_FILES = @MAKER_FILES@;
const PREFIX = 'quillrow-offline-';
const CACHE = PREFIX + VERSION;
// The copies of this site's disk, this build's or older; an older build
// named its copy 'quillrow-' and its version alone.
const ours = (name) => name.startsWith(PREFIX) || /^quillrow-[0-9a-f]{16}$/.test(name);

async function hadMaker() {
  for (const name of await caches.keys()) {
    if (name === CACHE || !ours(name)) continue;
    if (await (await caches.open(name)).match('make.html', {ignoreSearch: true})) return true;
  }
  return false;
}

// Files fetched while the server still serves this build (its sw.js names
// this version before and after) are all of this build; otherwise none are
// kept, and the new build's own worker keeps its own.
async function keepWhole(list) {
  const servesUs = async () => {
    const response = await fetch(new Request('sw.js', {cache: 'no-cache'}));
    return response.ok && (await response.text()).includes("'" + VERSION + "'");
  };
  if (!(await servesUs())) throw new Error('the site now serves another version');
  // Straight from the server: the browser's HTTP cache may hold another build's file.
  const responses = await Promise.all(list.map(async (file) => {
    const response = await fetch(new Request(file, {cache: 'no-cache'}));
    if (!response.ok) throw new Error(file + ': ' + response.status);
    return [file, response];
  }));
  if (!(await servesUs())) throw new Error('the site now serves another version');
  const cache = await caches.open(CACHE);
  await Promise.all(responses.map(([file, response]) => cache.put(file, response)));
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    await keepWhole(FILES);
    if (await hadMaker()) await keepWhole(MAKER_FILES);
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
      .then((names) => Promise.all(names.filter((n) => ours(n) && n !== CACHE).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

self.addEventListener('message', (event) => {
  if (event.data === 'skip-waiting') {
    self.skipWaiting();
    return;
  }
  if (event.data !== 'keep-maker') return;
  event.waitUntil(keepWhole(MAKER_FILES)
      .then(() => event.source.postMessage('maker-kept'),
            (e) => event.source.postMessage('maker-not-kept: ' + e.message)));
});

// The cached copy first (an address's options do not make another file);
// what the cache lacks comes from the network.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(CACHE)
      .then((cache) => cache.match(event.request, {ignoreSearch: true}))
      .then((hit) => hit || fetch(event.request)));
});
