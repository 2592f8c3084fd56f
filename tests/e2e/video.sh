#!/usr/bin/env bash
# The real program's videos: both kinds are written from the module, which
# a run without --video never loads (nor FFmpeg's libraries); a name of
# another kind is a bad command line, and a video that cannot be written or
# a missing writer ends the run with the outputs' code.
set -uo pipefail
bin=$1 pack=$2 work=$3
rm -rf "$work" && mkdir -p "$work/alone" && cp -r "$pack" "$work/pack"
fail() { echo "FAILED: $*"; exit 1; }
run() { "$bin/quillrow" --headless --pack "$work/pack" --keys "y +400" --max-frames 300 "$@"; }

for kind in webm mkv; do
  run --video "$work/run.$kind" >/dev/null 2>"$work/err.txt"
  code=$?
  [ $code -eq 3 ] || fail "run with a .$kind video exited $code: $(cat "$work/err.txt")"
  [ "$(stat -c %s "$work/run.$kind")" -gt 10000 ] || fail "too little in run.$kind"
done

loaded() { LD_DEBUG=files run "$@" 2>&1 >/dev/null | grep -cE "file=(libavcodec|quillrow-video)"; }
[ "$(loaded)" -eq 0 ] || fail "a run without a video loaded FFmpeg's libraries"
[ "$(loaded --video "$work/again.webm")" -gt 0 ] || fail "the video writer was not loaded"

run --video "$work/run.mp4" >/dev/null 2>"$work/err.txt"
code=$?
[ $code -eq 2 ] || fail "a .mp4 name exited $code"
grep -q "run.mp4: a video's name ends in .webm" "$work/err.txt" || fail "bad name: $(cat "$work/err.txt")"

run --video "$work/no/such/dir/run.webm" >/dev/null 2>"$work/err.txt"
code=$?
[ $code -eq 7 ] || fail "an unwritable video exited $code"
grep -q "No such file or directory" "$work/err.txt" || fail "unwritable: $(cat "$work/err.txt")"

# A video that fails half way (it may not grow past 20 KiB) is no file left
# at 0 bytes or cut short: the partial file is removed and the run says so.
cp "$work/run.mkv" "$work/earlier.mkv"
(trap '' XFSZ; ulimit -f 20; run --video "$work/earlier.mkv") >/dev/null 2>"$work/err.txt"
code=$?
[ $code -eq 7 ] || fail "a video past the size limit exited $code: $(cat "$work/err.txt")"
grep -q "File too large; the partial file was removed" "$work/err.txt" ||
  fail "cut short: $(cat "$work/err.txt")"
[ ! -e "$work/earlier.mkv" ] || fail "a partial video of $(stat -c %s "$work/earlier.mkv") bytes was left"

# The program alone, without its modules beside it or installed.
cp "$bin/quillrow" "$work/alone/"
"$work/alone/quillrow" --headless --pack "$work/pack" --keys "y" --max-frames 30 \
  --video "$work/alone.webm" >/dev/null 2>"$work/err.txt"
code=$?
[ $code -eq 7 ] || fail "a run without the writer exited $code"
grep -q "cannot load the video writer" "$work/err.txt" || fail "no writer: $(cat "$work/err.txt")"
echo "videos passed"
