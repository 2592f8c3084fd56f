#!/usr/bin/env bash
# Whole quillrow-render processes on one song: SECONDS of sound at 12000 Hz
# written to a file, ROUNDS rounds, each build once per round in turn (so a
# busy spell of the shared machine hits all alike). Prints each build's
# median and best wall time and CPU time (user + system) and times real time.
# Usage: bench/player/render_speed.sh MODULE SECONDS ROUNDS BUILD_DIR...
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
              f"best {best * 1000:6.2f} ms ({seconds / best:6.0f} x)")
PY
