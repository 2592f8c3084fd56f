#!/usr/bin/env bash
# What the window host costs while the program idles in its menu with the
# music playing: a virtual X display (Xvfb), SDL's silent sound driver.
#
#   bench/host/window_cpu.sh BUILD_DIR PACK_DIR [SECONDS] [KEYS]
#
# Over SECONDS (default 20), measured after the menu has come up, prints the
# share of one core used by quillrow, its wake-ups a second per thread
# (voluntary and involuntary context switches, from /proc/PID/task/*/status)
# and in all, and how often the sound ran dry, per minute of the whole run.
# KEYS defaults to "y" (music on); "n" measures the silent menu. Needs the
# xvfb package.
set -euo pipefail
build=${1:?build directory with the quillrow binary}
pack=${2:?pack directory}
seconds=${3:-20}
keys=${4:-y}
binary=$(realpath "$build")/quillrow
pack=$(realpath "$pack")
[ -x "$binary" ] || { echo "no $binary" >&2; exit 1; }
. "$(dirname "$0")/xvfb.sh"
start_xvfb
workdir=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT

cd "$workdir"
start=$(date +%s.%N)
DISPLAY=$display SDL_AUDIODRIVER=dummy "$binary" --pack "$pack" --keys "$keys" >/dev/null 2>"$workdir/stderr" &
app=$!
sleep 10  # question, fades and the picture's reveal: the menu is up by then

[ -d "/proc/$app" ] || { echo "quillrow ended early:" >&2; cat "$workdir/stderr" >&2; exit 1; }
ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
# One line per thread: id, name, context switches so far.
switches() {
  for task in /proc/"$app"/task/*; do
    awk -v id="${task##*/}" -v name="$(tr ' ' _ <"$task/comm")" \
      '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print id, name, n }' "$task/status"
  done
}
hz=$(getconf CLK_TCK)
switches | sort >"$workdir/before"
before=$(ticks)
sleep "$seconds"
after=$(ticks)
switches | sort >"$workdir/after"
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" -v k="$keys" \
  'BEGIN { printf "quillrow idle menu (keys \"%s\"): %.2f%% of one core over %d s\n", k, t * 100 / (hz * s), s }'
join "$workdir/before" "$workdir/after" | awk -v s="$seconds" '
  { rate = ($5 - $3) / s; total += rate; printf "  thread %-16s %6.1f wake-ups/s\n", $2, rate }
  END { printf "  all threads      %6.1f wake-ups/s\n", total }'

# SDL turns SIGTERM into a quit: the run ends cleanly and reports its underruns.
kill -TERM "$app"
wait "$app" 2>/dev/null || true
app=
end=$(date +%s.%N)
dry=$(sed -n 's/.*the sound ran dry \(once\|twice\|[0-9]*\)\( times\)\?.*/\1/p' "$workdir/stderr")
case "$dry" in "") dry=0 ;; once) dry=1 ;; twice) dry=2 ;; esac
awk -v n="$dry" -v a="$start" -v b="$end" \
  'BEGIN { printf "  sound ran dry    %d times in %.0f s: %.1f a minute\n", n, b - a, n * 60 / (b - a) }'
