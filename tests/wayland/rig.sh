#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A headless Wayland session for the tests and the benchmark: sway as an ordinary user
# (it refuses root), with wayvnc holding a virtual pointer and keyboard on the seat
# for the whole session, so that clients see clicks and keyboard focus. wayvnc listens on
# DIR/run/vnc.sock, the session's own: a port could be another session's.
#
#   rig.sh start DIR [LAYOUT]  starts the session, the seat's keyboard on the xkb layout
#                           LAYOUT (us by default); DIR/env holds its variables
#   rig.sh run DIR CMD...   runs CMD as the session's user, in the session
#   rig.sh stop DIR         ends the session
#
# `start` exits 3 with one line on standard error when the session cannot start here.
set -uo pipefail
user=zent_wayland

die() { echo "rig: $*" >&2; exit 3; }

as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$user" -- "$@"
  else
    "$@"
  fi
}

session_env() {
  # shellcheck disable=SC1091
  . "$1/env"
  # The sanitizers' settings of a sanitized build go along.
  local keep=()
  for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do [ -n "${!v:-}" ] && keep+=("$v=${!v}"); done
  as_user env -i HOME="$HOME_DIR" PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
    WAYLAND_DISPLAY="$WAYLAND_DISPLAY" SWAYSOCK="$SWAYSOCK" DISPLAY="$DISPLAY" "${keep[@]}" "${@:2}"
}

start() {
  local dir=$1 layout=${2:-us}
  for p in sway swaymsg foot wayvnc Xwayland; do
    command -v "$p" >/dev/null || die "$p is not installed (scripts/setup.sh installs it)"
  done
  mkdir -p "$dir" && chmod 755 "$dir" || die "cannot make $dir"
  local home=$HOME
  if [ "$(id -u)" -eq 0 ]; then
    id "$user" >/dev/null 2>&1 || useradd -m "$user" >/dev/null 2>&1 || die "cannot create the user $user"
    home=$(getent passwd "$user" | cut -d: -f6)
  fi
  local run=$dir/run
  mkdir -p "$run" && chmod 700 "$run"
  [ "$(id -u)" -eq 0 ] && chown "$user" "$run"
  mkdir -p "$dir/files" && chmod 777 "$dir/files"
  rm -f "$dir/files/display"
  cat >"$dir/config" <<EOF
xwayland force
default_border none
focus_follows_mouse no
output HEADLESS-1 resolution 1024x768 position 0 0
input type:keyboard xkb_layout $layout
exec wayvnc --keyboard=$layout --unix-socket $run/vnc.sock
exec sh -c 'echo "\$DISPLAY" > $dir/files/display'
EOF
  chmod 644 "$dir/config"
  local drop=()
  [ "$(id -u)" -eq 0 ] && drop=(runuser -u "$user" --)
  (cd "$dir" && exec setsid "${drop[@]}" env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR="$run" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c "$dir/config" >"$dir/sway.log" 2>&1) &
  echo $! >"$dir/pid"
  local sock="" wl=""
  for _ in $(seq 100); do
    sock=$(ls "$run"/sway-ipc.*.sock 2>/dev/null | head -1)
    wl=$(cd "$run" 2>/dev/null && ls wayland-* 2>/dev/null | grep -v lock | head -1)
    [ -n "$sock" ] && [ -n "$wl" ] && [ -s "$dir/files/display" ] && break
    sleep 0.1
  done
  [ -n "$sock" ] && [ -n "$wl" ] || { stop "$dir"; die "sway did not start: $(tail -3 "$dir/sway.log" | tr '\n' ' ')"; }
  printf 'XDG_RUNTIME_DIR=%q\nWAYLAND_DISPLAY=%q\nSWAYSOCK=%q\nDISPLAY=%q\nHOME_DIR=%q\n' \
    "$run" "$wl" "$sock" "$(cat "$dir/files/display")" "$home" >"$dir/env"
  # 15 s in all, each question bounded: a sway that could not make its buffers may never answer.
  local until=$((SECONDS + 15))
  while ((SECONDS < until)); do
    [ -S "$run/vnc.sock" ] && session_env "$dir" timeout 2 swaymsg -t get_inputs 2>/dev/null |
      grep -q '"type": "keyboard"' && return 0
    sleep 0.1
  done
  stop "$dir"
  die "wayvnc gave the seat no keyboard or listened on no socket: $(tail -5 "$dir/sway.log" | tr '\n' ' ')"
}

stop() {
  local dir=$1
  [ -f "$dir/pid" ] || return 0
  local pid
  pid=$(cat "$dir/pid")
  # The session's own process group: sway and what it started.
  kill -- -"$pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 -- -"$pid" 2>/dev/null
  rm -f "$dir/pid"
}

case ${1:-} in
  start) start "$2" "${3:-}" ;;
  run) session_env "$2" "${@:3}" ;;
  stop) stop "$2" ;;
  *) echo "usage: rig.sh start|run|stop DIR [CMD...]" >&2; exit 2 ;;
esac
