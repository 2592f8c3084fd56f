#!/usr/bin/env bash
# The maker page (make.html) in headless Chromium, served on 127.0.0.1,
# against the native pack tool and program: the sources it opens with, an
# edit previewed as the native program shows it, errors at their lines, a
# photo as the title, the three downloads, the work kept over a reload and
# "Start over". Needs chromium and puppeteer-core (installed from npm into
# the web build, as browser_test.sh does).
#
#   tests/web/make_test.sh NATIVE_BUILD_DIR WEB_BUILD_DIR WORK_DIR
set -euo pipefail
native=$(realpath "$1") web=$(realpath "$2") work=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
tool="$native/quillrow-pack"

# The default pack's sources, as the page should open with them.
"$tool" extract "$native/pack" "$work/default" >/dev/null

# The edit the test makes in the page: review 1 gets another name, another
# paragraph and a graphics rating of 99.
cp -r "$work/default" "$work/edited"
sed -i -e 's/^graphics: .*/graphics: 99/' -e 's/^\^TURNIP TYCOON$/^TURNIP TYCOON DELUXE/' \
  -e 's/^Every so often a game arrives that$/Once in a blue moon a game arrives that/' \
  "$work/edited/reviews/01.txt"
cmp -s "$work/default/reviews/01.txt" "$work/edited/reviews/01.txt" && { echo "FAILED: the edit changed nothing"; exit 1; }
"$tool" build "$work/edited" "$work/edited-pack" >/dev/null
"$tool" publish "$work/edited-pack" "$work/edited-disk.html" --page "$web/site/quillrow-disk.html" >/dev/null

# The edited pack taken apart again, as opening it in the page should give;
# and a module the player refuses (all bytes 255: 256 patterns).
"$tool" extract "$work/edited-pack" "$work/edited-extracted" >/dev/null
head -c 5000 /dev/zero | tr '\0' '\377' >"$work/refused.mod"

# The edited review as the native program shows it, opened as the preview
# opens review 1 (the pack is copied: a run writes its "txt" beside it; the
# trailing wait keeps the run going past the snap).
keys="y @300 enter +500"
snap=700
cp -r "$work/edited-pack" "$work/run-pack"
mkdir -p "$work/snaps"
"$native/quillrow" --headless --pack "$work/run-pack" --keys "$keys" --snap "$snap" --snap-dir "$work/snaps" \
  --max-frames $((snap + 10)) >/dev/null 2>&1 || [ $? = 3 ]

# The edited review with a line at its end, opened at its last page (the
# fourth), as the preview opens it when the cursor stands on that line.
cp -r "$work/edited" "$work/edited-end"
printf '|The very end.\n' >>"$work/edited-end/reviews/01.txt"
"$tool" build "$work/edited-end" "$work/end-pack" >/dev/null
"$native/quillrow" --headless --pack "$work/end-pack" --keys "y @300 enter 2 2 2 +900" --snap 1100 \
  --snap-dir "$work/end-snaps" --max-frames 1110 >/dev/null 2>&1 || [ $? = 3 ]

modules=$("$here/browser_modules.sh" "$web")
QUILLROW_NODE_MODULES="$modules" node "$here/make_test.mjs" --site "$web/site" --work "$work" \
  --tool "$tool" --snap "$snap"
