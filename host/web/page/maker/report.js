// The pack tool's report on a build, shown where the author looks: each
// problem by file in the Check list, each review's beside its editor with
// its line marked in the gutter or its field marked, the running counts,
// and the verdicts on the picture and the music.
import {kPackFileNames as kPackFiles} from '../pack-files.js';
import {kRatings, reviewFile} from './review-source.js';

const $ = (id) => document.getElementById(id);

// `editors` from createEditors; `env.choose(n, focus)` opens a review and
// `env.limits()` gives the viewer's limits as the tool tells them.
// showReport(lines) gives the number of errors in them.
export function createReport(editors, env) {
  // The lines once wrapped and the bytes of a review against the viewer's
  // limits, and the pages they fill: Page Down moves on by a page while
  // lines lie past it.
  function counted(lines, bytes) {
    const {pageLines, mostLines, mostBytes} = env.limits();
    const pages = Math.max(1, Math.ceil(lines / pageLines));
    return lines + ' of ' + mostLines + ' lines once wrapped, ' + pages + (pages === 1 ? ' page' : ' pages') +
           ' of ' + pageLines + '; ' + bytes.toLocaleString('en') + ' of ' + mostBytes.toLocaleString('en') +
           ' bytes';
  }
  // A report line: "error: "FILE": line L: text", "warning: ...", or a file's line.
  const kMessage = /^(error|warning|note): "([^"]*)":? ((?:line (\d+))?.*)$/;
  function showReport(lines) {
    const {reviews, drawGutter, nameShown} = editors;
    $('report-lines').textContent = lines.join('\n');
    const groups = new Map();
    let errors = 0;
    for (const r of reviews) r.marks = new Map();
    const ratingMarks = [];
    for (const line of lines) {
      const m = kMessage.exec(line);
      if (!m) continue;
      const [, kind, said, text, at] = m;
      if (kind === 'error') errors++;
      // check's word on a built review file goes to the review it came from.
      const built = /^REV([1-9A])$/.exec(said);
      const file = built ? reviewFile(parseInt(built[1], 16) - 1) : said;
      const field = built ? kRatings.findIndex((name) => text.startsWith(name + ' rating ')) : -1;
      if (field >= 0) ratingMarks.push([parseInt(built[1], 16) - 1, field, text]);
      if (!groups.has(file)) groups.set(file, []);
      groups.get(file).push({kind, line: at ? Number(at) : 0, text, whole: line});
      const review = /^reviews\/(\d\d)\.txt$/.exec(file);
      const n = review ? Number(review[1]) - 1 : -1;
      if (n >= 0 && n < 10 && at) {
        const k = Number(at) - reviews[n].comments.length - 1;
        if (k >= 0 && k < 5) ratingMarks.push([n, k, text]);
        else reviews[n].marks.set(Number(at), kind + ': ' + text);
      }
    }
    // The problems by file, in line order, each review's beside its editor too.
    const list = $('problems');
    list.replaceChildren();
    for (const [file, items] of groups) {
      items.sort((a, b) => a.line - b.line);
      const li = document.createElement('li');
      const review = /^reviews\/(\d\d)\.txt$/.exec(file);
      const name = document.createElement(review ? 'button' : 'b');
      name.textContent = file;
      if (review) {
        name.type = 'button';
        name.className = 'link';
        name.onclick = () => env.choose(Number(review[1]) - 1, true);
      }
      const inner = document.createElement('ul');
      for (const item of items) {
        const entry = document.createElement('li');
        entry.className = item.kind;
        entry.textContent = item.kind + ': ' + item.text;
        inner.append(entry);
      }
      li.append(name, inner);
      list.append(li);
    }
    reviews.forEach((r, n) => {
      const items = groups.get(reviewFile(n)) || [];
      r.parts.messages.replaceChildren(...items.map((item) => {
        const li = document.createElement('li');
        li.className = item.kind;
        li.textContent = item.text[0].toUpperCase() + item.text.slice(1);
        return li;
      }));
      const bad = items.some((i) => i.kind === 'error');
      r.parts.section.classList.toggle('has-errors', bad);
      const badLine = [...r.marks.values()].some((t) => t.startsWith('error'));
      r.parts.body.setAttribute('aria-invalid', String(badLine));
      r.parts.ratings.forEach((input) => {
        input.setAttribute('aria-invalid', 'false');
        input.title = '';
      });
      drawGutter(n);
      r.hasErrors = bad;
      nameShown(n);
    });
    for (const [n, k, text] of ratingMarks) {
      const input = reviews[n].parts.ratings[k];
      input.setAttribute('aria-invalid', 'true');
      input.title = text;
    }
    // The review in hand against the viewer's limits, from check's own count.
    reviews.forEach((r, n) => {
      const ok = lines.map((l) => new RegExp('^  ' + kPackFiles[3 + n] + '\\s.*ok: (\\d+) bytes, (\\d+) lines')
          .exec(l)).find(Boolean);
      r.parts.counts.textContent = ok ? counted(Number(ok[2]), Number(ok[1])) : '';
    });
    const results = lines.filter((l) => l.startsWith('Result:'));
    $('result').textContent = errors ? errors + (errors === 1 ? ' error' : ' errors') +
        ': the downloads wait until they are mended.' : (results.at(-1) || '').replace(/^Result: /, '');
    $('result').className = errors ? 'bad' : 'good';
    // The verdicts on the picture and the music are check's lines for them.
    const partLine = (part, source) => {
      const own = lines.filter((l) => new RegExp('^  ' + part + '\\s').test(l));
      const said = lines.filter((l) => l.startsWith('error: "' + part + '"') ||
                                       l.startsWith('error: "' + source + '"'));
      return said.concat(own.slice(-1)).map((l) => l.trim()).join('\n');
    };
    $('music-verdict').textContent = partLine('music', 'music.mod');
    $('title-verdict').textContent = partLine('intro', 'title.png');
    return errors;
  }
  return showReport;
}
