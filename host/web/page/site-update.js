// The site's offline copy (sw.js), for the pages it serves: registers it,
// and when a new build's copy waits, calls `offer(take)`. `take()` hands
// over to the new copy and loads the page again, all of it from the new
// build; until then each page runs on one build's files. Answers the
// registration, or null where a page has no offline copy (opened from a file).
'use strict';

function followSiteUpdates(offer) {
  if (!('serviceWorker' in navigator) || !/^https?:$/.test(location.protocol)) return null;
  let reloading = false;
  const offerUpdate = (registration) => {
    if (!registration.waiting || !navigator.serviceWorker.controller) return;
    offer(() => {
      reloading = true;
      registration.waiting.postMessage('skip-waiting');
    });
  };
  navigator.serviceWorker.addEventListener('controllerchange', () => { if (reloading) location.reload(); });
  const registered = navigator.serviceWorker.register('sw.js');
  registered.then((registration) => {
    const follow = () => {
      const installing = registration.installing;
      if (installing) installing.addEventListener('statechange', () => offerUpdate(registration));
    };
    offerUpdate(registration);
    follow();
    registration.addEventListener('updatefound', follow);
  }).catch((e) => console.warn('quillrow: offline copy: ' + e));
  return registered;
}
