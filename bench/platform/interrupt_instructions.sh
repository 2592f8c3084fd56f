#!/usr/bin/env bash
# Instructions per timer interrupt on the full machine path: quillrow-render
# --machine runs each interrupt through the emulated timer, the interrupt
# controller, the player's handler and its port traffic, the Sound Blaster
# and the sound sink. Counted by callgrind over pc::RunTimerInterrupts alone,
# and for the whole process as the difference between two lengths.
# Usage: bench/platform/interrupt_instructions.sh BUILD_DIR [MODULE] [INTERRUPTS]
set -euo pipefail
build=${1:?build directory}
module=${2:-$(dirname "$0")/../../../shared/modules/sundance.mod}
n=${3:-200000}
render="$build/quillrow-render"
[ -x "$render" ] || render=$(find "$build" -maxdepth 3 -name quillrow-render -type f -perm -u+x | head -1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

total() {  # callgrind's instruction total of a run: total OUT [callgrind options] -- ARGS
  local out=$1
  shift
  local opts=()
  while [ "$1" != -- ]; do
    opts+=("$1")
    shift
  done
  shift
  valgrind --tool=callgrind --callgrind-out-file="$out" "${opts[@]}" "$render" "$@" >/dev/null 2>&1
  callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}'
}

# A module the player refuses gives no interrupts to count: say why.
"$render" "$module" "$work/check.wav" --interrupts 1 --machine >/dev/null || exit 1
loop=$(total "$work/loop" --toggle-collect='pc::RunTimerInterrupts*' -- \
  "$module" "$work/a.wav" --interrupts "$n" --machine)
whole=$(total "$work/whole" -- "$module" "$work/b.wav" --interrupts "$n" --machine)
start=$(total "$work/start" -- "$module" "$work/c.wav" --interrupts 1 --machine)
echo "module: $(basename "$module"), $n interrupts"
echo "interrupt loop: $loop instructions, $((loop / n)) per interrupt"
echo "whole process: $((whole - start)) instructions more than --interrupts 1, $(((whole - start) / n)) per interrupt"
