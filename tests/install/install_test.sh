#!/usr/bin/env bash
# install_test.sh BUILD_DIR WORK_DIR: `cmake --install` into a fresh prefix,
# then the installed quillrow, typed in a directory with no pack, runs the
# installed default pack headless to the goodbye box, leaving that pack as
# it was; --pack still means exactly the directory given.
set -u
build=$1 work=$2
rm -rf "$work" && mkdir -p "$work/here" "$work/nopack" "$work/tmp"
prefix="$work/prefix"
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "cmake --install: $(cat "$work/install.log")"
for f in bin/quillrow bin/quillrow-render bin/quillrow-pack \
         share/man/man1/quillrow.1 share/man/man1/quillrow-render.1 share/man/man1/quillrow-pack.1 \
         share/applications/quillrow.desktop share/icons/hicolor/256x256/apps/quillrow.png \
         share/quillrow/pack/PAL share/quillrow/pack/intro share/quillrow/pack/music \
         share/quillrow/pack/REV1 share/quillrow/pack/REVA; do
  [ -s "$prefix/$f" ] || fail "not installed: $f"
done
[ -e "$prefix/share/quillrow/pack/txt" ] && fail "the installed pack holds a txt"
"$prefix/bin/quillrow-pack" check "$prefix/share/quillrow/pack" >/dev/null || fail "installed pack fails its check"
before=$(cd "$prefix/share/quillrow/pack" && ls -l --time-style=+%s && cat * | md5sum)

# Each page names its command and carries the options its --help lists.
grep -q '^\.TH QUILLROW 1' "$prefix/share/man/man1/quillrow.1" || fail "quillrow.1 has no title"
grep -q 'headless' "$prefix/share/man/man1/quillrow.1" || fail "quillrow.1 lacks --headless"
grep -q 'interrupts' "$prefix/share/man/man1/quillrow-render.1" || fail "quillrow-render.1 lacks --interrupts"
grep -q '^\.SS "compose"' "$prefix/share/man/man1/quillrow-pack.1" || fail "quillrow-pack.1 lacks compose"
grep -q '^\.SS "extract"' "$prefix/share/man/man1/quillrow-pack.1" || fail "quillrow-pack.1 lacks extract"
if command -v man >/dev/null && command -v groff >/dev/null; then
  for page in quillrow quillrow-render quillrow-pack; do
    out=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1" 2>&1 >/dev/null)
    [ -z "$out" ] || fail "$page.1: $out"
  done
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/quillrow.desktop" || fail "desktop entry"
fi

# No --pack, no pack here: the installed one, to the goodbye box.
cd "$work/here"
TMPDIR="$work/tmp" "$prefix/bin/quillrow" --headless --keys "y @300 enter +450 esc +150 esc" \
  --snap end --trace trace.txt >out.txt 2>err.txt
code=$?
[ $code -eq 0 ] || fail "installed run exited $code: $(cat err.txt)"
grep -q "Goodbye" snaps/frame-end.txt || fail "no goodbye box"
grep -q " 13h " trace.txt || fail "never reached the title picture"
after=$(cd "$prefix/share/quillrow/pack" && ls -l --time-style=+%s && cat * | md5sum)
[ "$before" = "$after" ] || fail "the installed pack changed"
[ -z "$(ls -A "$work/tmp")" ] || fail "the pack's copy was left behind: $(ls "$work/tmp")"

# The installed program finds its video writer, where one was built.
if [ -e "$build/quillrow-video.so" ]; then
  "$prefix/bin/quillrow" --headless --keys "y" --max-frames 40 --video run.mkv >/dev/null 2>err.txt
  code=$?
  [ $code -eq 3 ] || fail "installed run with a video exited $code: $(cat err.txt)"
  [ -s run.mkv ] || fail "no video written"
fi

# --pack as before: the directory given, even without a pack in it.
"$prefix/bin/quillrow" --headless --pack "$work/nopack" --keys "y" >/dev/null 2>err.txt
code=$?
[ $code -ne 0 ] || fail "--pack without a pack ran"
grep -q "PAL" err.txt || fail "--pack without a pack: $(cat err.txt)"
echo "installed and ran from $prefix"
