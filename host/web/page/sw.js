// The page's offline copy: every file of the site is kept in a cache named
// by the build, so a second visit runs without the network and a new build
// replaces the old copy whole. The disk's files are kept at the first visit;
// the maker's, much larger, once the maker page asks ('keep-maker'), so a
// reader of the disk never downloads the maker. The build writes the version
// and the lists.
'use strict';

const VERSION = '@VERSION@';
const FILES = @FILES@;
const MAKER_FILES = @MAKER_FILES@;
const CACHE = 'quillrow-' + VERSION;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
      .then((names) => Promise.all(names.filter((n) => n.startsWith('quillrow-') && n !== CACHE)
          .map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

self.addEventListener('message', (event) => {
  if (event.data !== 'keep-maker') return;
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(MAKER_FILES))
      .then(() => event.source.postMessage('maker-kept'),
            (e) => event.source.postMessage('maker-not-kept: ' + e)));
});

// The cached copy first (an address's options do not make another file);
// what the cache lacks comes from the network.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(CACHE)
      .then((cache) => cache.match(event.request, {ignoreSearch: true}))
      .then((hit) => hit || fetch(event.request)));
});
