#!/usr/bin/env bash
# Runs a command against a private virtual X display (Xvfb), for the tests
# that need a real X server. Exits 77 (skipped) when Xvfb is not installed.
set -euo pipefail
command -v Xvfb >/dev/null || { echo "Xvfb is not installed: skipped" >&2; exit 77; }
numberfile=$(mktemp)
# Xvfb picks a free display itself and writes its number to descriptor 3.
# Without -noreset it starts over whenever its last client leaves, and a test
# that connects just then is refused.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$numberfile" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$numberfile"' EXIT
for _ in $(seq 100); do
  [ -s "$numberfile" ] && break
  kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$numberfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(head -1 "$numberfile") "$@"
