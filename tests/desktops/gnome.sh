#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A headless GNOME Wayland session for the tests: mutter with a virtual monitor and XWayland,
# as an ordinary user under its own session bus, so that the RemoteDesktop portal that D-Bus
# activates is GNOME's own and runs inside the session.
#
#   gnome.sh start DIR        starts the session; DIR/env holds its variables
#   gnome.sh run DIR CMD...   runs CMD as the session's user, in the session
#   gnome.sh stop DIR         ends the session and everything that ran in it
#
# `start` exits 3 with one line on standard error when the session cannot start here.
# Needs root: the session lives in its own mount, network and PID namespaces. mutter takes
# the first free X display and has no option for it; a private /tmp and network namespace
# keep its X sockets and lock files away from other sessions on the machine, and the PID
# namespace lets `stop` end the portals and the accessibility bus, which outlive their callers.
# Inside, /tmp is a fresh tmpfs into which what the machine's /tmp held at start (other than
# X sockets and locks) is bind-mounted back; DIR/files is a folder every user may write.
# In a chroot whose / is no mount point only /tmp can be made private, so /tmp must then be a
# mount of its own; `run` enters the session's root as well as its namespaces, since entering
# a mount namespace alone leaves the chroot.
set -uo pipefail
user=zent_gnome
size=1280x800
wl=wayland-gnome

die() { echo "gnome: $*" >&2; exit 3; }

# Runs inside the new namespaces as root: the private /tmp, loopback, then the session.
ns_main() {
  local dir=$1 num=$2 home=$3 self=$4
  # (Where / is a chroot's folder and no mount, start has seen that /tmp is one.)
  mount --make-rprivate / 2>/dev/null || mount --make-rprivate /tmp || exit 1
  exec 9</tmp
  mount -t tmpfs -o mode=1777 tmpfs /tmp || exit 1
  local e name
  for e in /proc/self/fd/9/* /proc/self/fd/9/.[!.]*; do
    [ -e "$e" ] || continue
    name=${e##*/}
    case $name in .X11-unix | .X*-lock | .ICE-unix | .XIM-unix | .font-unix | .Test-unix) continue ;; esac
    if [ -d "$e" ]; then mkdir -p "/tmp/$name"; else : >"/tmp/$name"; fi
    # -c: canonicalized, the source would name the new /tmp itself.
    mount -c --bind "$e" "/tmp/$name" 2>/dev/null
  done
  exec 9<&-
  mkdir -m 1777 /tmp/.X11-unix /tmp/.ICE-unix
  # Displays below ours look taken, so XWayland gets the number chosen outside.
  local i
  for ((i = 0; i < num; i++)); do printf '%10d\n' 1 >"/tmp/.X$i-lock"; done
  ip link set lo up
  cd "$dir" || exit 1
  runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 USER="$user" \
    XDG_RUNTIME_DIR="$dir/run" XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME \
    XDG_SESSION_DESKTOP=gnome GNOME_RIG_DIR="$dir" \
    dbus-run-session -- bash "$self" _session >"$dir/log/session.log" 2>&1 &
  wait
}

# Runs as the user under the session bus: mutter, then the session's variables to the bus.
session_main() {
  local dir=$GNOME_RIG_DIR
  mutter --headless --wayland --virtual-monitor "$size" --wayland-display "$wl" \
    >"$dir/log/mutter.log" 2>&1 &
  local pid=$!
  local x="" auth=""
  for _ in $(seq 200); do
    kill -0 $pid 2>/dev/null || { echo "mutter ended" >"$dir/log/failed"; exit 1; }
    x=$(ls /tmp/.X11-unix 2>/dev/null | head -1)
    auth=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -1)
    [ -S "$XDG_RUNTIME_DIR/$wl" ] && [ -n "$x" ] && [ -n "$auth" ] && break
    sleep 0.05
  done
  [ -S "$XDG_RUNTIME_DIR/$wl" ] && [ -n "$x" ] && [ -n "$auth" ] ||
    { echo "no Wayland socket or X display after 10 s" >"$dir/log/failed"; exit 1; }
  export WAYLAND_DISPLAY=$wl DISPLAY=:${x#X} XAUTHORITY=$auth
  dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XAUTHORITY XDG_CURRENT_DESKTOP \
    XDG_SESSION_TYPE XDG_SESSION_DESKTOP XDG_RUNTIME_DIR LANG ||
    { echo "dbus-update-activation-environment failed" >"$dir/log/failed"; exit 1; }
  printf 'WAYLAND_DISPLAY=%q\nDISPLAY=%q\nXAUTHORITY=%q\nDBUS_SESSION_BUS_ADDRESS=%q\n' \
    "$WAYLAND_DISPLAY" "$DISPLAY" "$XAUTHORITY" "$DBUS_SESSION_BUS_ADDRESS" >"$dir/log/env.new"
  printf 'XDG_RUNTIME_DIR=%q\nHOME_DIR=%q\n' "$XDG_RUNTIME_DIR" "$HOME" >>"$dir/log/env.new"
  mv "$dir/log/env.new" "$dir/log/env"
  wait $pid
}

start() {
  local dir=$1
  [ "$(id -u)" -eq 0 ] || die "needs root (namespaces), then runs the session as $user"
  for p in mutter Xwayland dbus-run-session dbus-update-activation-environment unshare nsenter runuser ip mountpoint; do
    command -v "$p" >/dev/null || die "$p is not installed"
  done
  [ -f /usr/share/xdg-desktop-portal/portals/gnome.portal ] || die "xdg-desktop-portal-gnome is not installed"
  if ! mountpoint -q / && ! mountpoint -q /tmp; then
    die "/ is no mount point (a chroot's folder) and /tmp is none either, so the session's own /tmp would show outside it; mount a tmpfs on /tmp"
  fi
  mkdir -p "$dir" && chmod 755 "$dir" || die "cannot make $dir"
  dir=$(cd "$dir" && pwd)
  [ -f "$dir/pid" ] && kill -0 "$(cat "$dir/pid")" 2>/dev/null && die "a session already runs in $dir"
  id "$user" >/dev/null 2>&1 || useradd -m "$user" >/dev/null 2>&1 || die "cannot create the user $user"
  local home
  home=$(getent passwd "$user" | cut -d: -f6)
  rm -rf "$dir/run" "$dir/env" "$dir/log"
  # What the session itself writes: its logs and its variables.
  mkdir -m 755 "$dir/log" && chown "$user:" "$dir/log" || die "cannot make $dir/log"
  mkdir -m 700 "$dir/run" && chown "$user:" "$dir/run" || die "cannot make $dir/run"
  mkdir -p "$dir/files" && chmod 777 "$dir/files"
  # A copy beside the session: the script's own folder may be under /tmp, hidden inside.
  cp "${BASH_SOURCE[0]}" "$dir/gnome.sh" && chmod 755 "$dir/gnome.sh"
  # The first display number that no X server of the machine has taken.
  local num=1
  while [ -e "/tmp/.X$num-lock" ] || [ -e "/tmp/.X11-unix/X$num" ]; do num=$((num + 1)); done
  # Propagation unchanged: unshare's own make-private fails where / is no mount; _ns does it.
  setsid unshare -m -n -p --fork --mount-proc --kill-child --propagation unchanged bash "$dir/gnome.sh" _ns "$dir" "$num" "$home" "$dir/gnome.sh" \
    </dev/null >"$dir/ns.log" 2>&1 &
  echo $! >"$dir/unshare.pid"
  # The namespace's first process: the one to enter, and whose end ends all in it.
  local init=""
  for _ in $(seq 100); do
    init=$(pgrep -P "$(cat "$dir/unshare.pid")" | head -1)
    [ -n "$init" ] && break
    sleep 0.02
  done
  [ -n "$init" ] || { stop "$dir"; die "could not make the namespaces: $(tail -2 "$dir/ns.log" | tr '\n' ' ')"; }
  echo "$init" >"$dir/pid"
  for _ in $(seq 300); do
    [ -s "$dir/log/env" ] && cp "$dir/log/env" "$dir/env" && return 0
    [ -s "$dir/log/failed" ] && break
    kill -0 "$init" 2>/dev/null || break
    sleep 0.05
  done
  local why
  why="$(cat "$dir/log/failed" 2>/dev/null) $(tail -3 "$dir/log/mutter.log" 2>/dev/null | tr '\n' ' ')"
  stop "$dir"
  die "mutter did not start: $why"
}

run() {
  local dir=$1
  shift
  [ -s "$dir/env" ] && [ -f "$dir/pid" ] || { echo "gnome: no session in $dir" >&2; exit 3; }
  dir=$(cd "$dir" && pwd)
  # shellcheck disable=SC1091
  . "$dir/env"
  local keep=()
  for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_QPA_PLATFORM; do
    [ -n "${!v:-}" ] && keep+=("$v=${!v}")
  done
  # In DIR: the caller's folder may be one the session's user cannot enter (/root), and
  # programs such as foot refuse to start without a working directory.
  nsenter -t "$(cat "$dir/pid")" -r -m -n -p --wd="$dir" -- runuser -u "$user" -- env -i HOME="$HOME_DIR" PATH=/usr/bin:/bin \
    LANG=C.UTF-8 USER="$user" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" WAYLAND_DISPLAY="$WAYLAND_DISPLAY" \
    DISPLAY="$DISPLAY" XAUTHORITY="$XAUTHORITY" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
    XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome "${keep[@]}" "$@"
}

stop() {
  local dir=$1
  local pid
  # The end of the namespace's first process ends every process in it, and the namespaces.
  for f in pid unshare.pid; do
    [ -f "$dir/$f" ] || continue
    pid=$(cat "$dir/$f")
    kill -9 "$pid" 2>/dev/null
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
    rm -f "$dir/$f"
  done
  rm -rf "$dir/run" "$dir/env"
  return 0
}

case ${1:-} in
  start) start "$2" ;;
  run) run "$2" "${@:3}" ;;
  stop) stop "$2" ;;
  _ns) ns_main "${@:2}" ;;
  _session) session_main ;;
  *) echo "usage: gnome.sh start|run|stop DIR [CMD...]" >&2; exit 2 ;;
esac
