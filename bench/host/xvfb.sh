# Sourced by the window benchmarks. start_xvfb: a private virtual X display
# (Xvfb) on a display number it picks itself, so it never meets one already
# running; sets $display (":N") and $xvfb (its process id). -noreset: it
# would otherwise start over between two runs and refuse the second.
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (apt-get install xvfb)" >&2; exit 1; }
start_xvfb() {
  local numberfile
  numberfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$numberfile" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$numberfile" ] && break
    sleep 0.05
  done
  display=:$(head -1 "$numberfile")
  rm -f "$numberfile"
  [ "$display" != : ] || { echo "Xvfb did not start" >&2; exit 1; }
}
