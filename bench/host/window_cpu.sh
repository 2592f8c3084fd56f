#!/usr/bin/env bash
# CPU used by the window host while the program idles in its menu with the
# music playing: a virtual X display (Xvfb), SDL's silent sound driver.
#
#   bench/host/window_cpu.sh BUILD_DIR PACK_DIR [SECONDS]
#
# Prints the share of one core used by quillrow over SECONDS (default 20),
# measured after the menu has come up. Needs the xvfb package.
set -euo pipefail
build=${1:?build directory with the quillrow binary}
pack=${2:?pack directory}
seconds=${3:-20}
binary=$(realpath "$build")/quillrow
pack=$(realpath "$pack")
[ -x "$binary" ] || { echo "no $binary" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (apt-get install xvfb)" >&2; exit 1; }

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
workdir=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT
sleep 1

cd "$workdir"
DISPLAY=$display SDL_AUDIODRIVER=dummy "$binary" --pack "$pack" --keys y >/dev/null 2>"$workdir/stderr" &
app=$!
sleep 10  # question, fades and the picture's reveal: the menu is up by then

[ -d "/proc/$app" ] || { echo "quillrow ended early:" >&2; cat "$workdir/stderr" >&2; exit 1; }
ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "quillrow idle menu: %.1f%% of one core over %d s\n", t * 100 / (hz * s), s }'
