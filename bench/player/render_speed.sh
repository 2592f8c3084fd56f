#!/usr/bin/env bash
# Whole quillrow-render processes on one song: SECONDS of sound at 12000 Hz
# written to a file, ROUNDS rounds, each build once per round in turn (so a
# busy spell of the shared machine hits all alike). Prints each build's
# median, spread (lowest to highest) and best wall time and CPU time (user +
# system) and times real time. The word `xmp` in place of a build directory
# runs Debian's xmp in the same rounds on the same song and span (8-bit mono
# at 12000 Hz, no interpolation; whole seconds), and each build's speed is
# then also given as a multiple of xmp's.
# Usage: bench/player/render_speed.sh MODULE SECONDS ROUNDS BUILD_DIR|xmp...
set -euo pipefail
module=${1:?module}
seconds=${2:?seconds}
rounds=${3:?rounds}
shift 3
[ $# -gt 0 ] || { echo "no build directory" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$module" "$seconds" "$rounds" "$work" "$@" <<'PY'
import resource, statistics, subprocess, sys, time
module, seconds, rounds, work = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
builds = sys.argv[5:]
wall = {b: [] for b in builds}
cpu = {b: [] for b in builds}
for _ in range(rounds):
    for b in builds:
        if b == "xmp":
            command = ["xmp", "-q", "-f", "12000", "-i", "nearest", "-m", "-b", "8",
                       "-t", str(round(seconds)), "-o", f"{work}/out.wav", module]
        else:
            command = [f"{b}/quillrow-render", module, f"{work}/out.wav", "--seconds", str(seconds)]
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall[b].append(time.perf_counter() - start)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu[b].append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
        if result.returncode != 0:
            sys.exit(f"{command} exited with {result.returncode}")
print(f"{module.split('/')[-1]}, {seconds:g} s of sound, {rounds} rounds")
for b in builds:
    for name, times in (("wall", wall[b]), ("cpu", cpu[b])):
        median, best = statistics.median(times), min(times)
        print(f"{b:28} {name:4}: median {median * 1000:6.2f} ms ({seconds / median:6.0f} x), "
              f"spread {best * 1000:.2f}-{max(times) * 1000:.2f} ms, "
              f"best {best * 1000:6.2f} ms ({seconds / best:6.0f} x)")
if "xmp" in builds:
    for b in builds:
        if b == "xmp":
            continue
        print(f"{b:28} against xmp: "
              + ", ".join(f"{name} {statistics.median(t['xmp']) / statistics.median(t[b]):.2f} x as fast"
                          for name, t in (("wall", wall), ("cpu", cpu))))
PY
