// A review source as the editor shows it, split into the fields the page
// edits and put together again. Pure: node tests it. The source's rules
// (what a rating may be, how a paragraph wraps) are the pack tool's, which
// checks the text the fields give.

export const kRatings = ['graphics', 'sound', 'playability', 'design', 'overall'];
export const reviewFile = (n) => 'reviews/' + String(n + 1).padStart(2, '0') + '.txt';

// A review source as the fields show it: the header's notes, the five
// ratings, and the body after "---". A source without "---" is all body.
export function parseReview(text) {
  const lines = text.split('\n');
  const dashes = lines.findIndex((l) => l.replace(/\r$/, '').trim() === '---');
  const review = {comments: [], ratings: ['', '', '', '', ''], body: text};
  if (dashes < 0) return review;
  for (const raw of lines.slice(0, dashes)) {
    const line = raw.replace(/\r$/, '');
    if (line.startsWith('#')) {
      review.comments.push(line);
      continue;
    }
    const m = /^\s*([a-z]+):\s*(.*?)\s*$/.exec(line);
    const k = m ? kRatings.indexOf(m[1]) : -1;
    if (k >= 0) review.ratings[k] = m[2];
  }
  review.body = lines.slice(dashes + 1).join('\n');
  return review;
}
export function reviewText(r) {
  return r.comments.map((c) => c + '\n').join('') +
         kRatings.map((name, k) => name + ': ' + r.ratings[k] + '\n').join('') + '---\n' + r.body;
}
// The first centred line: the game's name as the disk shows it.
export function heading(body) {
  const line = body.split('\n').find((l) => l.startsWith('^') && l.slice(1).trim());
  return line ? line.slice(1).trim() : '';
}
