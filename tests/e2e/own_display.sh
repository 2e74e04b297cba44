# Sourced by the end-to-end tests: own_display WORK starts an X server of our own on
# whatever display number is free, sets xvfb_pid and exports DISPLAY for Qt's X11.
own_display() {
  exec 3>"$1/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.05; done
  exec 3>&-
  export DISPLAY=":$(cat "$1/display")"
  unset QT_QPA_PLATFORM
}
