#!/usr/bin/env bash
# Instructions per run of the player's interrupt handler (four channels
# playing, Sound Blaster output, port traffic and the sound device included),
# counted by callgrind over the handler loop alone.
# Usage: bench/player/handler_instructions.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:?build directory}
runs=${2:-100000}
bench="$build/player_bench"
[ -x "$bench" ] || bench=$(find "$build" -maxdepth 3 -name player_bench -type f -perm -u+x | head -1)
out=$(mktemp)
valgrind --tool=callgrind --callgrind-out-file="$out" \
  --toggle-collect='player::RunPlayerInterrupts*' "$bench" handler "$runs" 2>/dev/null
total=$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
rm -f "$out"
echo "handler runs: $runs  instructions: $total  per run: $((total / runs))"
