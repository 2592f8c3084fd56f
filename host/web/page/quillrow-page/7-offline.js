  // (quillrow-page.js, part 7 of 8: the offline copy.)
  // Offline after one visit, and installable: the served site only.
  // A new build's copy waits until the reader takes it: "Reload" hands over
  // to it and loads the page again, all of it from the new build.
  if (!disk && !embedded && 'serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
    let reloading = false;
    const offerUpdate = (registration) => {
      if (!registration.waiting || !navigator.serviceWorker.controller) return;
      $('update').hidden = false;
      $('update-reload').onclick = () => {
        reloading = true;
        registration.waiting.postMessage('skip-waiting');
      };
    };
    navigator.serviceWorker.addEventListener('controllerchange', () => { if (reloading) location.reload(); });
    navigator.serviceWorker.register('sw.js').then((registration) => {
      const follow = () => {
        const installing = registration.installing;
        if (installing) installing.addEventListener('statechange', () => offerUpdate(registration));
      };
      offerUpdate(registration);
      follow();
      registration.addEventListener('updatefound', follow);
    }).catch((e) => console.warn('quillrow: offline copy: ' + e));
  }

