#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bar in a real window on a real X server, used as a person would: xdotool clicks
# the Mover through the three positions (read back from the window's geometry) and a
# ZentroKey programmed with "E" starts a real program that writes a file.
# Usage: desktop_end_to_end.sh BUILD_BIN_DIR
set -euo pipefail
bin=$1
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed"
    exit 0
  fi
done

source "$(dirname "$0")/own_display.sh"
host_pid=""
end_own_programs() { if [ -n "$host_pid" ]; then kill "$host_pid" 2>/dev/null; fi; }
own_display

priv="$work/priv"
mkdir "$priv"
{
  for i in $(seq 1 16); do
    if [ "$i" -eq 6 ]; then
      echo "ZENTRKEY6|E|touch '$work/started'||Start a program|"
    else
      echo "ZENTRKEY$i|N||||"
    fi
  done
  printf 'RECORDER|Recorder.exe|%%FO^{DELETE}PDOXWIN.REC~'
} >"$priv/Zentrova.ini"
: >"$priv/Mcrolist.txt"

"$bin/zenthost" --priv "$priv" >"$work/host.log" 2>&1 &
host_pid=$!

bar=""
for _ in $(seq 300); do
  bar=$(xdotool search --onlyvisible --name '^Zentrova$' 2>/dev/null | head -1 || true)
  [ -n "$bar" ] && break
  sleep 0.1
done
[ -n "$bar" ] || { echo "FAILED: the bar's window did not appear"; cat "$work/host.log"; exit 1; }

top() {
  eval "$(xdotool getwindowgeometry --shell "$bar")"
  echo "$Y"
}
# The window's top once it has settled at `want`, or whatever it shows after a while.
top_when() {
  local y
  for _ in $(seq 200); do
    y=$(top)
    [ "$y" = "$1" ] && break
    sleep 0.1
  done
  echo "$y"
}
# Twips to pixels, 15 to a pixel, from the host window's top-left at 0,0.
below=$(( (1584 + 7) / 15 )) cover=$(( (880 + 7) / 15 )) above=$(( (10278 + 7) / 15 ))
click() { xdotool mousemove --window "$bar" "$1" "$2" click 1; }
mover_x=$(( (8145 + 195) / 15 )) mover_y=$(( (45 + 187) / 15 ))

expect() {
  if [ "$2" != "$3" ]; then
    echo "FAILED: $1: expected $3, got $2"
    exit 1
  fi
  echo "ok: $1 ($2)"
}
expect "opens below the SpeedBar" "$(top_when "$below")" "$below"
click "$mover_x" "$mover_y"
expect "Mover: covering the SpeedBar" "$(top_when "$cover")" "$cover"
click "$mover_x" "$mover_y"
expect "Mover: above the status line" "$(top_when "$above")" "$above"
click "$mover_x" "$mover_y"
expect "Mover: back below the SpeedBar" "$(top_when "$below")" "$below"

key6_x=$(( (150 + 420 * 5 + 195) / 15 )) key_y=$(( (45 + 187) / 15 ))
click "$key6_x" "$key_y"
for _ in $(seq 50); do [ -e "$work/started" ] && break; sleep 0.1; done
[ -e "$work/started" ] || { echo "FAILED: ZENTRKEY6 did not start its program"; cat "$work/host.log"; exit 1; }
echo "ok: ZENTRKEY6 started its program"
echo "1 passed, 0 failed"
