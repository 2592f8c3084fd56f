#!/usr/bin/env bash
# Remakes the README's pictures (docs/title.png, docs/review.png) from a
# headless run of the built program on the default pack: the menu just before
# the first review opens, then that review's first page.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target quillrow default_pack >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r build/pack "$work/pack"
build/quillrow --headless --pack "$work/pack" --keys "y @300 enter +450 esc +200 esc" \
  --snap 290,600 --snap-dir "$work/snaps" >/dev/null
mkdir -p docs
cp "$work/snaps/frame-000290.png" docs/title.png
cp "$work/snaps/frame-000600.png" docs/review.png
