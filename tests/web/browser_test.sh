#!/usr/bin/env bash
# The page in headless Chromium, served on 127.0.0.1, against the native
# program: the canvas at several frames equals the native snaps, the samples
# handed to the sound equal the native WAV, real keys start the sound, open
# and page a review and leave, and a broken pack shows its runtime error.
# Needs chromium, ffmpeg (ffprobe reads the page's recorded video) and
# puppeteer-core (installed from npm into the web build).
set -euo pipefail
native=$(realpath "$1") web=$(realpath "$2") work=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work/reference"

# The scripted part: the sound question in text mode, the title, the menu,
# a review opened and paged.
keys="y @300 enter +500 down +700"
snaps="5,120,260,400,700,900,1100"
frames=1150
cp -r "$native/pack" "$work/pack"
"$native/quillrow" --headless --pack "$work/pack" --keys "$keys" --snap "$snaps" \
  --snap-dir "$work/reference" --wav "$work/reference/sound.wav" --max-frames "$frames" \
  >/dev/null 2>&1 || [ $? = 3 ]

# A pack whose picture file is cut short, and what the program says about it.
mkdir -p "$work/broken"
cp "$native/pack"/* "$work/broken/"
head -c 100 "$native/pack/intro" >"$work/broken/intro"
cp -r "$work/broken" "$work/broken-run"
"$native/quillrow" --headless --pack "$work/broken-run" --keys "n" \
  >/dev/null 2>"$work/reference/broken-error.txt" || true

# The default pack as one file, the way an author publishes it.
"$native/quillrow-pack" publish "$native/pack" "$work/disk.html" --page "$web/site/quillrow-disk.html" \
  >/dev/null
# A pack loaded later, whose first review has another title and ratings, and
# whose second fills the viewer's buffer to its last byte, the end of "LAST".
mkdir -p "$work/other"
cp "$native/pack"/* "$work/other/"
printf '10 20 30 40 50\r\n   ANOTHER GAME\r\nby someone\r\n\r\nIts only paragraph.\r\n' >"$work/review.txt"
"$native/quillrow-pack" scramble "$work/review.txt" "$work/other/REV1"
node -e '
  const head = "50 60 70 80 90\r\n   FULL REVIEW\r\nby someone\r\n\r\n";
  const line = "word ".repeat(150).trim() + "\r\n";
  const body = line.repeat(Math.floor((10000 - head.length - 100) / line.length));
  const rest = 10000 - head.length - body.length;
  process.stdout.write(head + body + "x".repeat(rest - 4) + "LAST");' >"$work/full.txt"
[ "$(stat -c %s "$work/full.txt")" = 10000 ]
"$native/quillrow-pack" scramble "$work/full.txt" "$work/other/REV2"
# The default pack's ratings, as the pack tool reads them.
"$native/quillrow-pack" check "$native/pack" | sed -n 's/^  REV.* ratings \([0-9 ]*\) (.*/\1/p' \
  >"$work/reference/ratings.txt"

modules=$("$here/browser_modules.sh" "$web")
QUILLROW_NODE_MODULES="$modules" node "$here/browser_test.mjs" --site "$web/site" --work "$work" \
  --keys "$keys" --snaps "$snaps" --frames "$frames"
