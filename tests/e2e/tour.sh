#!/usr/bin/env bash
# A headless tour of the default pack: sound on, every review opened, paged
# forward and back, closed; then the menu is left. Checks the exit, the
# drive lamp's flashes, the goodbye screen and what "txt" holds at the end.
set -euo pipefail
bin=$1 pack=$2 work=$3
rm -rf "$work" && mkdir -p "$work" && cp -r "$pack" "$work/pack"

keys="y @300"
# Gaps let the menu and the viewer wait (and flash the lamp) between keys.
for entry in 1 2 3 4 5 6 7 8 9 10; do keys+=" enter +450 2 +250 down +250 up +250 esc +100 2 +100"; done
keys+=" esc"

"$bin/quillrow" --headless --pack "$work/pack" --keys "$keys" --trace "$work/trace.txt" \
  --snap end --snap-dir "$work/snaps" --wav "$work/music.wav" --max-frames 40000 >"$work/stdout.txt"

fail() { echo "FAILED: $*"; exit 1; }
grep -q "Goodbye from KVR/OMBU" "$work/snaps/frame-end.txt" || fail "no goodbye box on the last screen"
grep -q "Goodbye from KVR/OMBU" "$work/stdout.txt" || fail "the goodbye box was not printed"

# The lamp flashes with the beat while the menu and the viewer wait, and is
# out when the program ends.
flashes=$(awk '$3 == 1 && last != 1 {n++} {last = $3} END {print n + 0}' "$work/trace.txt")
[ "$flashes" -ge 50 ] || fail "only $flashes lamp flashes"
[ "$(tail -n 1 "$work/trace.txt" | awk '{print $3}')" = 0 ] || fail "lamp left on"

# "txt" holds the plain text of the last review opened.
"$bin/quillrow-pack" scramble "$work/pack/REVA" "$work/plain"
cmp -s "$work/plain" "$work/pack/txt" || fail "txt is not the last review's text"

# Sound went to the Sound Blaster from the start of the music to the end.
[ "$(stat -c %s "$work/music.wav")" -gt 400000 ] || fail "too little sound recorded"
echo "tour passed: $flashes lamp flashes, $(wc -l <"$work/trace.txt") frames"
