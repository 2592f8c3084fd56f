// The preview: the disk page in a frame runs the last pack built,
// restarted at the review being edited (the sound question answered, the
// menu's title revealed at frame 300, the selector moved down, the review
// opened and paged on to the page holding the cursor, all run through with
// no waits up to the frame that page is on screen), at the menu, or from
// the start. On a phone the flip
// button goes to the preview and back to the same place in the review.
const $ = (id) => document.getElementById(id);
const kReviewShown = 580, kPageShown = 130;  // frames, with a margin

// `env`: built() the pack to run ([[name, bytes], ...] or null), current()
// the review in hand, page() its page holding the cursor (0 the first),
// body() its text area; `maker` counts the restarts
// and the packs sent; `params` passes the address's speed on.
export function createPreview(env, maker, params) {
  const preview = $('preview');
  const ownOrigin = location.origin === 'null' ? '*' : location.origin;
  // What the preview shows: the review in hand, the menu, or the disk from
  // its question on.
  function restartPreview(mode = 'review') {
    const built = env.built(), current = env.current();
    if (!built) return;
    const page = mode === 'review' ? env.page() : 0;
    // "2" pages on in the viewer; the keys wait in the keyboard while the
    // review opens (on screen by frame 560 from any slot) and each page
    // fades out and in (125 frames).
    const keys = {review: 'y @300 ' + 'down '.repeat(current) + 'enter' + ' 2'.repeat(page), menu: 'y @300',
                  start: ''}[mode];
    let address = 'index.html?embed=1' + (keys ? '&keys=' + encodeURIComponent(keys) : '');
    if (mode === 'review') {
      maker.previewFrame = kReviewShown + kPageShown * page;
      address += '&fast=' + maker.previewFrame;
    }
    if (params.has('speed')) address += '&speed=' + encodeURIComponent(params.get('speed'));
    maker.previews++;
    preview.src = address;
    $('preview-note').textContent = {review: 'Showing review ' + (current + 1) + (page ? ', page ' + (page + 1) : '') + '.', menu: 'Showing the menu.',
                                     start: 'Playing from the start.'}[mode] +
                                    ' A key or a tap in the disk starts its sound.';
  }
  $('show-menu').onclick = () => restartPreview('menu');
  $('play-start').onclick = () => restartPreview('start');
  $('show-review').onclick = () => restartPreview('review');
  window.addEventListener('message', (e) => {
    if (e.source !== preview.contentWindow || !e.data || e.data.quillrow !== 'ready' || !env.built()) return;
    e.source.postMessage({quillrow: 'pack', files: env.built()}, ownOrigin);
    maker.packsSent = maker.previews;
  });

  // ---- On a phone: the review and the preview one after the other ---------------
  // The flip button goes to the preview and back to the same place in the
  // review, the caret where it was.
  let editorPlace = null;
  $('flip').onclick = () => {
    const body = env.body();
    if (!editorPlace) {
      editorPlace = {y: window.scrollY, start: body.selectionStart, end: body.selectionEnd, top: body.scrollTop};
      preview.scrollIntoView({block: 'start'});
      $('flip').textContent = 'Back to the review';
    } else {
      const place = editorPlace;
      editorPlace = null;
      window.scrollTo(0, place.y);
      body.focus({preventScroll: true});
      body.setSelectionRange(place.start, place.end);
      body.scrollTop = place.top;
      $('flip').textContent = 'The preview';
    }
  };
  return restartPreview;
}
