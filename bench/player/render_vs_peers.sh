#!/usr/bin/env bash
# quillrow-render against other module players, side by side on one song,
# each rendering one pass at 12000 Hz, mono, without interpolation, to a file.
# Prints each one's best wall time of RUNS and its times-real-time.
# The peers come from Debian's packages xmp and openmpt123 (timed only).
# Usage: bench/player/render_vs_peers.sh BUILD_DIR [MODULE] [RUNS]
set -euo pipefail
build=${1:?build directory}
module=${2:-$(dirname "$0")/../../../shared/modules/sundance.mod}
runs=${3:-10}
render="$build/quillrow-render"
[ -x "$render" ] || render=$(find "$build" -maxdepth 3 -name quillrow-render -type f -perm -u+x | head -1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$module" "$work/song.mod"  # openmpt123 writes its file beside the module
module="$work/song.mod"

# The song's length as the peer plays it, so that all render the same span.
seconds=175
if command -v xmp >/dev/null; then
  xmp -q -f 12000 -i nearest -m -o "$work/len.wav" "$module" >/dev/null 2>&1 || true
  if command -v soxi >/dev/null && [ -s "$work/len.wav" ]; then seconds=$(soxi -D "$work/len.wav"); fi
fi

best() {  # best wall time in seconds of RUNS runs of the command
  local best=999999 t
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if (($(echo "$t < $best" | bc -l))); then best=$t; fi
  done
  echo "$best"
}

report() {
  local name=$1 t=$2
  printf '%-16s %8.4f s  %8.0f x real time\n' "$name" "$t" "$(echo "$seconds / $t" | bc -l)"
}

echo "song: $(basename "${2:-sundance.mod}"), $seconds s"
t_ours=$(best "$render" "$module" "$work/ours.wav" --seconds "$seconds")
report quillrow-render "$t_ours"
if command -v xmp >/dev/null; then
  t_xmp=$(best xmp -q -f 12000 -i nearest -m -b 8 -o "$work/xmp.wav" "$module")
  report xmp "$t_xmp"
  printf 'ratio xmp / quillrow-render: %.2f\n' "$(echo "$t_xmp / $t_ours" | bc -l)"
fi
if command -v openmpt123 >/dev/null; then
  t_mpt=$(best openmpt123 --quiet --render --force --samplerate 12000 --channels 1 --no-float \
    --filter 1 "$module")
  report openmpt123 "$t_mpt"
  printf 'ratio openmpt123 / quillrow-render: %.2f\n' "$(echo "$t_mpt / $t_ours" | bc -l)"
fi
