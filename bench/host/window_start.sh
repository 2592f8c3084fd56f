#!/usr/bin/env bash
# Start-up of the window under a virtual X display (Xvfb): the whole process
# from exec to exit with --max-frames 1, i.e. loading, opening the window,
# power-on, the first frame, one paced frame (14.3 ms) and shutting down, so
# an upper bound on start to first frame. Also the peak resident memory.
#
#   bench/host/window_start.sh BUILD_DIR [RUNS]
#
# Prints the median, lowest and highest of RUNS (default 15) runs. Extra
# environment (SDL_RENDER_DRIVER=opengl for the GPU path) passes through.
set -euo pipefail
build=${1:?build directory with the quillrow binary}
runs=${2:-15}
binary=$(realpath "$build")/quillrow
[ -x "$binary" ] || { echo "no $binary" >&2; exit 1; }
. "$(dirname "$0")/xvfb.sh"
start_xvfb
workdir=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$workdir"' EXIT
cd "$workdir"
for _ in $(seq "$runs"); do
  t0=$(date +%s%N)
  DISPLAY=$display SDL_AUDIODRIVER=dummy /usr/bin/time -f "%M" -o "$workdir/memory" \
    "$binary" --pack "$workdir" --max-frames 1 >/dev/null 2>&1 || true
  t1=$(date +%s%N)
  echo "$(( (t1 - t0) / 1000 )) $(tail -1 "$workdir/memory")" >>"$workdir/runs"
done
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.1f (%.1f-%.1f)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
echo "start, first frame, one frame, exit: median $(awk '{ print $1 / 1000 }' "$workdir/runs" | median) ms;" \
  "peak resident median $(awk '{ print $2 / 1024 }' "$workdir/runs" | median) MB; $runs runs"
