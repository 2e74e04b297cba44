# SPDX-License-Identifier: MIT
# Sourced by the end-to-end tests. Sourcing makes the test's folder, $work, and an exit
# trap that, however the test ends, calls the test's end_own_programs if it defines one
# (to end its host, to unmount), then ends the X server and removes $work.
# own_display then starts an X server of our own on whatever display number is free,
# sets xvfb_pid and exports DISPLAY for Qt's X11.
# X servers starting at the same moment (other tests', sway's XWayland) can contend for
# one number, and the loser goes away after naming it: the server is only taken once it
# answers and is still ours, else a new one is started. Its log is $work/xvfb.log.
# (-noreset: our own check must not leave it resetting as the program connects.)
work=$(mktemp -d)
xvfb_pid=""
end_own_display() {
  if declare -F end_own_programs >/dev/null; then end_own_programs || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap end_own_display EXIT

own_display() {
  local attempt display
  for attempt in 1 2 3 4 5; do
    : >"$work/display"
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >>"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 600); do
      [ -s "$work/display" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.05
    done
    display=":$(tr -d '\n' <"$work/display")"
    if [ "$display" != ":" ] && DISPLAY=$display xdpyinfo >/dev/null 2>&1 && kill -0 "$xvfb_pid" 2>/dev/null; then
      export DISPLAY=$display
      unset QT_QPA_PLATFORM
      return 0
    fi
    echo "attempt $attempt: no server of our own on '$display'" >>"$work/xvfb.log"
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  done
  xvfb_pid=""
  echo "FAILED: Xvfb did not give us a display of our own:"
  cat "$work/xvfb.log"
  exit 1
}
