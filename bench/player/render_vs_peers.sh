#!/usr/bin/env bash
# quillrow-render against other module players, side by side on one song,
# each rendering one pass at 12000 Hz, mono, without interpolation, to a file.
# Prints each one's best wall time of RUNS whole-process runs and its
# times-real-time. The peers come from Debian's packages xmp and openmpt123
# (timed only); a missing peer is skipped.
# Usage: bench/player/render_vs_peers.sh BUILD_DIR [MODULE] [RUNS]
set -euo pipefail
build=${1:?build directory}
module=${2:-$(dirname "$0")/../../../shared/modules/sundance.mod}
runs=${3:-30}
render="$build/quillrow-render"
[ -x "$render" ] || render=$(find "$build" -maxdepth 3 -name quillrow-render -type f -perm -u+x | head -1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$module" "$work/song.mod"  # openmpt123 writes its file beside the module

# The song's length as xmp plays it, so that all render the same span.
seconds=175
if command -v xmp >/dev/null; then
  xmp -q -f 12000 -i nearest -m -o "$work/len.wav" "$work/song.mod" >/dev/null 2>&1 || true
  if [ -s "$work/len.wav" ]; then
    seconds=$(python3 -c 'import sys, wave; w = wave.open(sys.argv[1]); print(w.getnframes() / w.getframerate())' "$work/len.wav")
  fi
fi

best() {  # best wall time in seconds of RUNS runs of the command
  python3 - "$runs" "$@" <<'PY'
import subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2:]
best = float("inf")
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    best = min(best, time.perf_counter() - start)
print(f"{best:.6f}")
PY
}

report() {  # NAME SECONDS [OURS]
  python3 -c '
import sys
name, t, song = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
line = f"{name:16} {t:8.4f} s {song / t:9.0f} x real time"
if len(sys.argv) > 4: line += f"   ({t / float(sys.argv[4]):.2f} x the time of quillrow-render)"
print(line)' "$@"
}

echo "song: $(basename "$module"), $seconds s of sound"
t_ours=$(best "$render" "$work/song.mod" "$work/ours.wav" --seconds "$seconds")
report quillrow-render "$t_ours" "$seconds"
if command -v xmp >/dev/null; then
  report xmp "$(best xmp -q -f 12000 -i nearest -m -b 8 -o "$work/xmp.wav" "$work/song.mod")" \
    "$seconds" "$t_ours"
fi
if command -v openmpt123 >/dev/null; then
  report openmpt123 "$(best openmpt123 --quiet --render --force --samplerate 12000 --channels 1 \
    --no-float --filter 1 "$work/song.mod")" "$seconds" "$t_ours"
fi
