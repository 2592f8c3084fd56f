  // (quillrow-page.js, part 7 of 8: the offline copy.)
  // Offline after one visit, and installable: the served site only. A new
  // build's copy waits until the reader takes it with "Reload"
  // (followSiteUpdates, site-update.js).
  if (!disk && !embedded) {
    followSiteUpdates((take) => {
      $('update').hidden = false;
      $('update-reload').onclick = take;
    });
  }
