#!/usr/bin/env bash
# The browser edition's program, built for node, runs the tour's keys
# headless and writes the same WAV and trace, byte for byte, as the native
# program: the same machine and program code, compiled for the page.
set -euo pipefail
native=$(realpath "$1") web=$(realpath "$2") work=$(realpath -m "$3")
rm -rf "$work" && mkdir -p "$work"
cp -r "$native/pack" "$work/pack-native" && cp -r "$native/pack" "$work/pack-web"

keys="y @300"
for entry in 1 2 3 4 5 6 7 8 9 10; do keys+=" enter +450 2 +250 down +250 up +250 esc +100 2 +100"; done
keys+=" esc"

set +e
"$native/quillrow" --headless --pack "$work/pack-native" --keys "$keys" --max-frames 40000 \
  --wav "$work/native.wav" --trace "$work/native-trace.txt" >"$work/native-out.txt" 2>&1
native_code=$?
node "$web/quillrow-node.js" --headless --pack "$work/pack-web" --keys "$keys" --max-frames 40000 \
  --wav "$work/web.wav" --trace "$work/web-trace.txt" >"$work/web-out.txt" 2>&1
web_code=$?
set -e

fail() { echo "FAILED: $*"; exit 1; }
[ "$native_code" = "$web_code" ] || fail "exit code $web_code, natively $native_code"
cmp "$work/native-trace.txt" "$work/web-trace.txt" || fail "the traces differ"
cmp "$work/native.wav" "$work/web.wav" || fail "the WAV files differ"
cmp "$work/native-out.txt" "$work/web-out.txt" || fail "the printed screens differ"
cmp "$work/pack-native/txt" "$work/pack-web/txt" || fail "the viewer's txt files differ"
echo "node tour passed: $(wc -l <"$work/web-trace.txt") frames, $(stat -c %s "$work/web.wav") bytes of sound"
