#!/usr/bin/env bash
# How fast the headless program runs with its music: the default pack, the
# sound question answered with y, the menu left waiting with the music playing
# for FRAMES frames (stopped by --max-frames, exit code 3, which is checked).
# Prints the median and best of RUNS runs, as CPU time (user + system, which
# a busy machine disturbs least) and wall time, and times real time.
# Usage: bench/platform/headless_music.sh BUILD_DIR [FRAMES] [RUNS]
set -euo pipefail
build=${1:?build directory}
frames=${2:-20000}
runs=${3:-11}
quillrow="$build/quillrow"
[ -d "$build/pack" ] || { echo "no pack in $build (build the default_pack target)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$build/pack" "$work/pack"
python3 - "$quillrow" "$work/pack" "$frames" "$runs" <<'PY'
import resource, statistics, subprocess, sys, time
quillrow, pack, frames, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
seconds = frames * 1000 / 70086  # virtual time of the run
command = [quillrow, "--headless", "--pack", pack, "--keys", f"y @{frames + 1}",
           "--max-frames", str(frames)]
cpu, wall = [], []
for _ in range(runs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall.append(time.perf_counter() - start)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    if result.returncode != 3:
        sys.exit(f"quillrow exited with {result.returncode}, not 3 (--max-frames)")
print(f"{frames} frames, {seconds:.1f} s of virtual time, {runs} runs")
for name, times in (("cpu", cpu), ("wall", wall)):
    median, best = statistics.median(times), min(times)
    print(f"{name:4}: median {median * 1000:7.1f} ms ({seconds / median:6.0f} x real time), "
          f"best {best * 1000:7.1f} ms ({seconds / best:6.0f} x)")
PY
