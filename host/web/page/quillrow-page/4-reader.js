  // (quillrow-page.js, part 4 of 8: the reader's words: the screen reader and the reviews as text.)
  // ---- What a screen reader hears -------------------------------------------
  // The text screens (the question, the goodbye box) as they stand; in the
  // graphics mode the menu, and the name of each review as it opens.
  const kRatingNames = ['Graphics', 'Sound', 'Playability', 'Design', 'Overall'];
  // The "txt" the viewer writes as a review opens tells which one; null until
  // a run's first look, which only notes what is there already.
  let lastOpenedCheck = 0, lastOpened = null, runtimeReady = false, lastOpenedEntry = 0;
  // The menu's choice as the selector moves: "3 of 10, NAME", the name the
  // review's first heading line. The names are read once a run.
  const kMenuHelp = 'The menu of ten reviews: Up and Down choose, Enter opens one, ' +
                    'Esc leaves. "Read as text" shows them all as text.';
  let lastSelection = 0, menuNames = null;
  function followSelection() {
    const selection = Module._qr_menu_selection();
    if (selection === lastSelection || selection < 1 || selection > 10) return;
    if (!menuNames) menuNames = parseReading(askProgram('qr_pack_reading', quillrow.pack)).map((r) => r.header[0]);
    const chosen = selection + ' of 10, ' + (menuNames[selection - 1] || 'Review ' + selection);
    screenText.textContent = (lastSelection === 0 ? kMenuHelp + ' ' : '') + chosen;
    quillrow.selection = chosen;
    lastSelection = selection;
  }
  // A page turned in the viewer: that page's text, as it stands on screen.
  let lastPage = 1;
  function followPage() {
    const [head, ...lines] = Module.UTF8ToString(Module._qr_review_page()).split('\n');
    const [page, pages] = head.split(' ').map(Number);
    if (page === lastPage) return;
    lastPage = page;
    screenText.textContent = 'Page ' + page + ' of ' + pages + ': ' +
        lines.map((line) => line.trim()).filter(Boolean).join(' ');
  }
  function followScreen(graphics) {
    if (graphics && textMode) {
      screenText.textContent = kMenuHelp;
      showQuestion(false);
    }
    textMode = !graphics;
    if (graphics && runtimeReady) followSelection();
    if (graphics && runtimeReady && lastOpenedEntry) followPage();
    const now = performance.now();
    if (!graphics || now - lastOpenedCheck < 250 || !runtimeReady) return;
    lastOpenedCheck = now;
    const answer = askProgram('qr_opened_review', quillrow.pack);
    const first = lastOpened === null;
    if (answer === lastOpened) return;
    lastOpened = answer;
    const review = parseReading(answer)[0];
    if (first || !review || !review.header.length) return;
    quillrow.reviewsOpened.push(review.header[0]);
    lastOpenedEntry = parseReading(askProgram('qr_pack_reading', quillrow.pack))
        .findIndex((r) => r.header[0] === review.header[0]) + 1;
    screenText.textContent = 'Review: ' + review.header.join('. ') + '. ' +
        kRatingNames.map((name, k) => name + ' ' + review.ratings[k] + '%').join(', ') +
        '. Up and Down page through it, Esc goes back to the menu.';
  }

  // ---- The reviews as text ---------------------------------------------------
  // The program's answer, a line an item (see host/web/page_text.cpp), as
  // one record a review.
  // The program's answer about the pack in `dir`: the exports are called
  // directly, since the runtime's ccall would wait for the sleeping program.
  function askProgram(name, dir) {
    const argument = Module._qr_page_argument();
    Module.stringToUTF8(dir, argument, 1024);
    return Module.UTF8ToString(Module['_' + name](argument));
  }
  function parseReading(text) {
    const reviews = [];
    let current = null;
    for (const line of text.split('\n')) {
      const kind = line[0], rest = line.slice(2);
      if (kind === 'T') {
        continue;
      } else if (kind === 'R' || kind === 'E') {
        const words = rest.split(' ');
        current = {entry: Number(words[0]), header: [], paragraphs: [], ratings: [], error: ''};
        if (kind === 'R') current.ratings = words.slice(1, 6).map(Number);
        else current.error = words.slice(1).join(' ');
        reviews.push(current);
      } else if (kind === 'H' && current) {
        current.header.push(rest);
      } else if (kind === 'P' && current) {
        current.paragraphs.push(rest);
      }
    }
    return reviews;
  }
  function element(tag, text, className) {
    const e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    if (className) e.className = className;
    return e;
  }
  function fillReader() {
    const out = $('reader-text');
    out.replaceChildren();
    if (!runtimeReady) {
      out.append(element('p', 'The disk is still loading.'));
      return;
    }
    const reviews = parseReading(askProgram('qr_pack_reading', quillrow.pack));
    for (const r of reviews) {
      const article = element('article');
      article.append(element('h2', r.header[0] || 'Review ' + r.entry));
      if (r.error) {
        article.append(element('p', 'This review cannot be shown: ' + r.error));
      } else {
        for (const line of r.header.slice(1)) article.append(element('p', line, 'header'));
        const table = element('table');
        table.append(element('caption', 'Ratings', 'offscreen'));
        kRatingNames.forEach((name, k) => {
          const row = element('tr');
          row.append(element('th', name), element('td', r.ratings[k] + '%'));
          row.firstChild.scope = 'row';
          table.append(row);
        });
        article.append(table);
        for (const p of r.paragraphs) article.append(element('p', p));
      }
      out.append(article);
    }
  }
  function openReader(open) {
    reader.hidden = !open;
    $('read').setAttribute('aria-expanded', String(open));
    if (open) {
      fillReader();
      reader.scrollTop = 0;
      reader.focus();
    } else {
      canvas.focus({preventScroll: true});
    }
  }

