// The review editors: per review its ratings, its text with a gutter that
// numbers the lines as the pack tool counts them and marks the ones a
// message names, and its name on the title.
import {heading, kRatings, parseReview, reviewFile, reviewText} from './review-source.js';

const $ = (id) => document.getElementById(id);
// A text set only when it differs: see drawGutter.
export const setText = (element, text) => { if (element.textContent !== text) element.textContent = text; };
const utf8 = new TextDecoder();
const encoder = new TextEncoder();

// The rows a source line takes in the 39 columns of the text area: it
// breaks after a space where the next word would pass the edge, and
// within a word longer than a row.
export function wrappedRows(line) {
  let rows = 1, column = 0;
  for (const token of line.match(/[^ ]* */g).filter(Boolean)) {
    const word = token.trimEnd().length, spaces = token.length - word;
    if (column > 0 && column + word > 39) rows++, column = 0;
    if (word > 39) {
      const more = Math.ceil(word / 39) - 1;
      rows += more;
      column = word - 39 * more;
    } else {
      column += word;
    }
    column += spaces;  // spaces at a row's end hang past it
  }
  return rows;
}

// `env` is the page's side: sources() the work's files (name -> bytes), and
// what a field's edit, a review chosen, moved or renamed sets going.
export function createEditors(env) {
  const reviews = [];  // per review: {comments, name, marks, parts: its elements}
  const choice = $('review-choice');

  function makeEditors() {
    const template = $('review-template');
    for (let n = 0; n < 10; n++) {
      const section = template.content.firstElementChild.cloneNode(true);
      section.id = 'review-' + (n + 1);
      const parts = {
        section: section,
        heading: section.querySelector('.review-heading'),
        name: section.querySelector('.name'),
        ratings: [],
        messages: section.querySelector('.messages'),
        body: section.querySelector('.body'),
        gutter: section.querySelector('.gutter'),
        counts: section.querySelector('.counts'),
      };
      parts.body.id = 'body-' + (n + 1);
      section.querySelector('.body-label').htmlFor = parts.body.id;
      parts.messages.id = 'messages-' + (n + 1);
      parts.body.setAttribute('aria-describedby', parts.messages.id);
      const fieldset = section.querySelector('.ratings');
      kRatings.forEach((name) => {
        const label = document.createElement('label');
        const input = document.createElement('input');
        Object.assign(input, {type: 'number', min: 0, max: 255, step: 1, inputMode: 'numeric',
                              className: 'rating', name: name});
        input.dataset.rating = name;
        input.setAttribute('aria-describedby', parts.messages.id);
        label.append(name[0].toUpperCase() + name.slice(1) + ' ', input);
        fieldset.append(label);
        parts.ratings.push(input);
        input.addEventListener('input', () => env.edited(n));
      });
      parts.body.addEventListener('input', () => {
        drawGutter(n);
        sizeGutter(n);
        env.edited(n);
      });
      // Where the author is in the text, for the preview's page.
      const cursor = () => {
        if (document.activeElement === parts.body) reviews[n].cursorAt = parts.body.selectionEnd;
      };
      for (const type of ['input', 'keyup', 'click']) parts.body.addEventListener(type, cursor);
      parts.body.addEventListener('scroll', () => { parts.gutter.scrollTop = parts.body.scrollTop; });
      parts.body.addEventListener('focus', () => env.choose(n, false));
      parts.name.addEventListener('input', () => {
        reviews[n].name = parts.name.value;
        env.namesChanged();
      });
      section.querySelector('.move-up').onclick = () => env.move(n, n - 1);
      section.querySelector('.move-down').onclick = () => env.move(n, n + 1);
      section.querySelector('.move-up').disabled = n === 0;
      section.querySelector('.move-down').disabled = n === 9;
      $('reviews').append(section);
      reviews.push({parts: parts, comments: [], name: '', marks: new Map()});
      const option = document.createElement('option');
      option.value = String(n);
      choice.append(option);
    }
    choice.onchange = () => env.choose(Number(choice.value), true);
  }

  // The fields from the sources, after a pack or sources were opened.
  function fillEditors() {
    for (let n = 0; n < 10; n++) {
      const bytes = env.sources().get(reviewFile(n));
      const parsed = parseReview(bytes ? utf8.decode(bytes) : '');
      const r = reviews[n];
      r.comments = parsed.comments;
      r.parts.ratings.forEach((input, k) => { input.value = parsed.ratings[k]; });
      r.parts.body.value = parsed.body;
      r.cursorAt = null;
      r.parts.name.value = r.name;
      // What the build reads is what the fields say, from the start.
      if (bytes) env.sources().set(reviewFile(n), encoder.encode(nfc(reviewText(readFields(n)))));
      drawGutter(n);
      nameShown(n);
    }
  }
  // The text as the tool reads it: composed (NFC), so an "e" with a
  // combining accent is the disk's own "\u00e9". The field keeps what was typed.
  const nfc = (text) => text.normalize('NFC');
  function readFields(n) {
    const r = reviews[n];
    return {comments: r.comments, ratings: r.parts.ratings.map((i) => i.value.trim()),
            body: r.parts.body.value};
  }
  // The source line where the body starts, as the tool counts lines.
  const bodyFirstLine = (n) => reviews[n].comments.length + 7;

  // The review's title in the editor: its first centred line.
  const reviewTitle = (n) => heading(reviews[n].parts.body.value) || 'Review ' + (n + 1);
  function nameShown(n) {
    const r = reviews[n];
    const title = reviewTitle(n);
    setText(r.parts.heading, (n + 1) + '. ' + title);
    if (r.parts.name.placeholder !== title) r.parts.name.placeholder = title;
    setText(choice.options[n], (n + 1) + '. ' + title + (r.hasErrors ? ' \u2014 has errors' : ''));
  }
  const gameName = (n) => reviews[n].name.trim() || reviewTitle(n);

  // The gutter numbers the body's lines as the tool does, and marks the ones
  // a message names.
  // Drawn again only when its rows change: any change to the page while a
  // field is typed in splits the browser's undo steps into single keys.
  function drawGutter(n) {
    const r = reviews[n];
    const count = r.parts.body.value.split('\n').length;
    const first = bodyFirstLine(n);
    const drawn = count + ' ' + first + ' ' + [...r.marks].join();
    if (r.gutterDrawn === drawn) return;
    r.gutterDrawn = drawn;
    const rows = [];
    for (let k = 0; k < count; k++) {
      const row = document.createElement('div');
      row.textContent = String(first + k);
      const mark = r.marks.get(first + k);
      if (mark) {
        row.className = mark.startsWith('note') ? 'note' : 'bad';
        row.title = mark;
      }
      rows.push(row);
    }
    r.parts.gutter.replaceChildren(...rows);
    r.rowHeights = [];
    sizeGutter(n);
  }
  // Each number's row as tall as its line's rows, set as a style, which
  // leaves the typing's undo steps whole.
  function sizeGutter(n) {
    const r = reviews[n];
    const lines = r.parts.body.value.split('\n');
    const rows = r.parts.gutter.children;
    for (let k = 0; k < rows.length && k < lines.length; k++) {
      const height = wrappedRows(lines[k]);
      if (r.rowHeights[k] !== height) {
        r.rowHeights[k] = height;
        rows[k].style.height = (1.4 * height) + 'em';
      }
    }
    r.parts.gutter.scrollTop = r.parts.body.scrollTop;
  }

  // A review moved to another slot of the menu, with its text, ratings and

  return {reviews, choice, makeEditors, fillEditors, readFields, nfc, bodyFirstLine, reviewTitle, nameShown,
          gameName, drawGutter, sizeGutter};
}
