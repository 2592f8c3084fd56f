#!/usr/bin/env bash
# Stop signals and limits on a headless run of the default pack: each ends
# the run the way a stop does, every output closed whole and every temporary
# removed. Also: a directory holding a broken pack runs that pack, not the
# default one, a WAV streams into a pipe, a reader that goes away ends the
# run with its other outputs whole, and two runs on one pack each show their
# own reviews.
set -euo pipefail
bin=$1 pack=$2 work=$3
rm -rf "$work" && mkdir -p "$work" && cp -r "$pack" "$work/pack"
fail() { echo "FAILED: $*"; exit 1; }

# The little-endian number of 4 bytes at an offset of a file.
le32() { od -An -tu4 -j "$2" -N 4 "$1" | tr -d ' '; }

# Waits until a file has at least N lines (the run is well under way).
wait_lines() {
  for _ in $(seq 1 600); do
    [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  fail "$1 never reached $2 lines"
}

# A signal in the middle of a run: the WAV's header says what it holds, the
# trace ends on a whole line, the exit status is the signal's.
for signal in TERM INT HUP; do
  out=$work/$signal
  mkdir -p "$out"
  "$bin/quillrow" --headless --pack "$work/pack" --keys "y +1000000" --wav "$out/music.wav" \
    --trace "$out/trace.txt" >"$out/stdout.txt" 2>"$out/stderr.txt" &
  pid=$!
  wait_lines "$out/trace.txt" 700
  kill -"$signal" "$pid"
  code=0 && wait "$pid" || code=$?
  expected=$((128 + $(kill -l "$signal")))
  [ "$code" = "$expected" ] || fail "SIG$signal: exit $code, not $expected"
  grep -q "stopped by SIG$signal" "$out/stderr.txt" || fail "SIG$signal: $(cat "$out/stderr.txt")"
  size=$(stat -c %s "$out/music.wav")
  data=$(le32 "$out/music.wav" 40)
  [ "$data" -gt 0 ] || fail "SIG$signal: the WAV holds no sound"
  [ "$size" = $((44 + data + data % 2)) ] || fail "SIG$signal: header says $data bytes, file is $size"
  [ "$(tail -c 1 "$out/trace.txt" | od -An -c | tr -d ' ')" = '\n' ] ||
    fail "SIG$signal: the trace ends in the middle of a line"
done

# The default pack runs from a temporary copy, which a signal removes too.
mkdir -p "$work/empty" "$work/tmp"
(cd "$work/empty" && exec env TMPDIR="$work/tmp" "$bin/quillrow" --headless --keys "y +1000000" \
  --trace "$work/default-trace.txt" >/dev/null 2>"$work/default-stderr.txt") &
pid=$!
wait_lines "$work/default-trace.txt" 300
[ -n "$(ls -A "$work/tmp")" ] || fail "no copy of the default pack in TMPDIR"
kill -INT "$pid"
code=0 && wait "$pid" || code=$?
[ "$code" = 130 ] || fail "default pack, SIGINT: exit $code"
grep -q "running the default pack" "$work/default-stderr.txt" || fail "$(cat "$work/default-stderr.txt")"
[ -z "$(ls -A "$work/tmp")" ] || fail "left in TMPDIR: $(ls -A "$work/tmp")"

# A file size limit is a write that fails with its reason, not a kill.
code=0
(ulimit -f 100 && exec "$bin/quillrow" --headless --pack "$work/pack" --keys "y +2000" \
  --max-frames 2000 --wav "$work/limited.wav" >/dev/null 2>"$work/limited.txt") || code=$?
[ "$code" = 7 ] || fail "ulimit -f: exit $code"
grep -q "File too large" "$work/limited.txt" || fail "ulimit -f: $(cat "$work/limited.txt")"

# A directory with part of a pack runs that pack: no "PAL" is runtime error 2.
mkdir -p "$work/broken"
cp "$work/pack/intro" "$work/pack/music" "$work/pack/REV1" "$work/broken/"
code=0
(cd "$work/broken" && exec "$bin/quillrow" --headless --keys "y +100" >/dev/null \
  2>"$work/broken.txt") || code=$?
[ "$code" = 2 ] || fail "broken pack: exit $code: $(cat "$work/broken.txt")"
grep -q 'Runtime error 2' "$work/broken.txt" || fail "broken pack: $(cat "$work/broken.txt")"

# Into a pipe the WAV streams: a header of unknown length, then the sound.
"$bin/quillrow" --headless --pack "$work/pack" --keys "y +300" --max-frames 300 --wav - \
  2>/dev/null | cat >"$work/streamed.wav" || true
[ "$(le32 "$work/streamed.wav" 40)" = 4294967295 ] || fail "streamed WAV: no unknown length"
[ "$(stat -c %s "$work/streamed.wav")" -gt 10000 ] || fail "streamed WAV: too little sound"
# A reader that goes away (a broken pipe) ends the run as a stop does: the
# reason is said, the exit is 7, the WAV's header says what it holds.
set +o pipefail
"$bin/quillrow" --headless --pack "$work/pack" --keys "y +100000" --trace - \
  --wav "$work/piped.wav" 2>"$work/piped.txt" | head -c 100 >/dev/null
code=${PIPESTATUS[0]}
set -o pipefail
[ "$code" = 7 ] || fail "broken pipe: exit $code: $(cat "$work/piped.txt")"
grep -q "cannot write -: Broken pipe" "$work/piped.txt" || fail "broken pipe: $(cat "$work/piped.txt")"
data=$(le32 "$work/piped.wav" 40)
[ "$data" -gt 0 ] || fail "broken pipe: the WAV holds no sound"
[ "$(stat -c %s "$work/piped.wav")" = $((44 + data + data % 2)) ] ||
  fail "broken pipe: the WAV's header says $data bytes"

# Two runs on one pack at once, each opening ten reviews: every review page
# each shows is the one a run alone shows, never another's text or a blank.
keys="y @600" snaps=""
for i in $(seq 0 9); do
  keys="$keys enter +350 esc +40 down +10"
  snaps="$snaps$((900 + 400 * i)),"
done
together() {
  "$bin/quillrow" --headless --pack "$work/pack" --keys "$keys +200" --max-frames 4700 \
    --snap "${snaps%,}" --snap-dir "$work/$1" >/dev/null 2>&1
}
together alone || [ $? = 3 ] || fail "a run of ten reviews failed"
for round in 1 2 3; do
  together "first$round" & first=$!
  together "second$round" & second=$!
  for pid in $first $second; do
    code=0 && wait "$pid" || code=$?
    [ "$code" = 3 ] || fail "two runs on one pack: exit $code"
  done
  for run in first second; do
    for snap in "$work"/alone/*.png; do
      cmp -s "$snap" "$work/$run$round/$(basename "$snap")" ||
        fail "two runs on one pack: the $run run showed another $(basename "$snap")"
    done
  done
done
[ -z "$(find "$work/pack" -name '.quillrow-*')" ] || fail "a temporary of txt was left"
echo "signals passed"
