// The page's offline copy: every file of the site is kept in a cache named
// by the build, so a second visit runs without the network and a new build
// replaces the old copy whole. The build writes the version and the list.
'use strict';

const VERSION = '@VERSION@';
const FILES = @FILES@;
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

// The cached copy first (an address's options do not make another file);
// what the cache lacks comes from the network.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(CACHE)
      .then((cache) => cache.match(event.request, {ignoreSearch: true}))
      .then((hit) => hit || fetch(event.request)));
});
