#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bar keeps an unsaved change when the host is made to end: a change made with
# xdotool (Shift+right-click on a ZentroKey, a message typed into the real dialog),
# then SIGTERM, SIGHUP or SIGINT, with or without a box open, a write that fails, or
# the X server killed under the host.
# Usage: forced_close.sh BUILD_BIN_DIR CASE (term, hup, int, box-open, write-fails, display-lost)
set -euo pipefail
bin=$1 case=$2
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 0; }
done

source "$(dirname "$0")/own_display.sh"
host_pid=""
end_own_programs() { if [ -n "$host_pid" ]; then kill -KILL "$host_pid" 2>/dev/null; fi; }
own_display

# A socket for scripts of its own, away from any other host of this user.
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
priv="$work/priv"
mkdir "$priv"
{
  for i in $(seq 1 16); do echo "ZENTRKEY$i|N||||"; done
  printf 'RECORDER|Recorder.exe|%%FO^{DELETE}PDOXWIN.REC~'
} >"$priv/Zentrova.ini"
: >"$priv/Mcrolist.txt"

"$bin/zenthost" --priv "$priv" >"$work/out" 2>"$work/err" &
host_pid=$!

fail() {
  echo "FAILED: $case: $1"
  echo "-- stderr:"; cat "$work/err"
  echo "-- Zentrova.ini:"; cat "$priv/Zentrova.ini" 2>/dev/null || true
  exit 1
}
# A window by its title once it is on the screen; generous, for a loaded machine.
window() {
  local w=""
  for _ in $(seq 300); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && break
    sleep 0.1
  done
  echo "$w"
}
# Shift+right-click on ZentroKey N asks for its message.
ask_message() {
  local x=$(( (150 + 420 * ($1 - 1) + 195) / 15 )) y=$(( (45 + 187) / 15 ))
  xdotool mousemove --window "$bar" "$x" "$y" keydown shift click 3 keyup shift
  dialog=$(window '^Message\.\.$')
  [ -n "$dialog" ] || fail "no message dialog for ZENTRKEY$1"
  xdotool windowfocus --sync "$dialog"
}

bar=$(window '^Zentrova$')
[ -n "$bar" ] || fail "the bar's window did not appear"
marker="kept-after-$case"
ask_message 1
xdotool key ctrl+a type "$marker"
xdotool key Return
for _ in $(seq 300); do xdotool search --name '^Message\.\.$' >/dev/null 2>&1 || break; sleep 0.1; done
xdotool search --name '^Message\.\.$' >/dev/null 2>&1 && fail "the message dialog did not close on Return"
grep -q "$marker" "$priv/Zentrova.ini" && fail "the change was written before the host was made to end"

want_status=0
case $case in
  term | hup | int) kill -"${case^^}" "$host_pid" ;;
  box-open)
    ask_message 2
    kill -TERM "$host_pid" ;;
  write-fails)
    # Only a regular file is replaced: a folder in its place makes the write fail.
    rm "$priv/Zentrova.ini"
    mkdir "$priv/Zentrova.ini"
    want_status=1
    kill -TERM "$host_pid" ;;
  display-lost)
    want_status=1  # the windowing library's own exit(1)
    { kill -KILL "$xvfb_pid"; wait "$xvfb_pid"; } 2>/dev/null || true
    xvfb_pid="" ;;
  *) fail "no such case" ;;
esac

status=0
for _ in $(seq 300); do kill -0 "$host_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$host_pid" 2>/dev/null && fail "the host is still running"
wait "$host_pid" || status=$?
host_pid=""
[ "$status" = "$want_status" ] || fail "exit status $status, not $want_status"
case $case in
  write-fails)
    grep -q "Could not write to :PRIV:Zentrova.ini" "$work/err" || fail "the failed write's box is not on standard error" ;;
  box-open)
    grep -q "closed unanswered: Message\.\." "$work/err" || fail "the open box is not told on standard error"
    grep -q "$marker" "$priv/Zentrova.ini" || fail "the change is not on disk" ;;
  *)
    grep -q "^ZENTRKEY1|N|||$marker|\$" "$priv/Zentrova.ini" || fail "the change is not on disk" ;;
esac
echo "ok: $case: status $status"
