#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A headless KDE Plasma Wayland session for the tests: kwin_wayland on a virtual output with
# XWayland, as an ordinary user (KWin refuses root) on a session bus of its own. The RemoteDesktop
# portal (xdg-desktop-portal with its KDE back end) starts on that bus by D-Bus activation, with
# the session's environment.
#
#   kde.sh start DIR        starts the session; DIR/env holds its variables
#   kde.sh run DIR CMD...   runs CMD as the session's user, in the session
#   kde.sh stop DIR         ends the session and everything started in it
#
# `start` exits 3 with one line on standard error when the session cannot start here.
# Several sessions (and other rigs) can run at once: each takes a free X display number, and
# its Wayland socket lives in a runtime directory of its own.
set -uo pipefail
user=zent_kde

die() { echo "kde: $*" >&2; exit 3; }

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
  local keep=()
  for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do [ -n "${!v:-}" ] && keep+=("$v=${!v}"); done
  # ZENT_KDE_RIG marks what runs in this session, so that stop finds it wherever it went.
  as_user env -i HOME="$HOME_DIR" PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
    WAYLAND_DISPLAY="$WAYLAND_DISPLAY" DISPLAY="$DISPLAY" ${XAUTHORITY:+XAUTHORITY="$XAUTHORITY"} \
    DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" XDG_SESSION_TYPE=wayland \
    XDG_CURRENT_DESKTOP=KDE QT_QPA_PLATFORM=wayland ZENT_KDE_RIG="$1" "${keep[@]}" "${@:2}"
}

# The session's root process: a child subreaper, so that what the session starts and
# abandons (the D-Bus activated portals outlive their bus) stays its descendant, and ends
# with it. It claims a free X display (the lock file taken with O_EXCL, both sockets bound
# before KWin starts: a number in use elsewhere fails one of them) and hands the sockets to
# KWin. SIGTERM ends the whole tree.
read -r -d '' supervisor <<'PY'
import ctypes, os, signal, socket, sys, time
run, kwin, log = sys.argv[1], sys.argv[2], sys.argv[3]
ctypes.CDLL(None).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
os.makedirs("/tmp/.X11-unix", exist_ok=True)
claimed = None
for n in range(20, 200):
    lock = "/tmp/.X%d-lock" % n
    try:
        fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
    except OSError:
        continue
    os.write(fd, b"%10d\n" % os.getpid()); os.close(fd)
    socks = []
    try:
        for addr in ("/tmp/.X11-unix/X%d" % n, "\0/tmp/.X11-unix/X%d" % n):
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            socks.append(s)
            s.bind(addr)
            s.listen(64)
        os.chmod("/tmp/.X11-unix/X%d" % n, 0o777)
        claimed = n
        break
    except OSError:
        for s in socks: s.close()
        # The path socket may be another server's: remove it only if we made it.
        if len(socks) == 2: os.unlink("/tmp/.X11-unix/X%d" % n)
        os.unlink(lock)
if claimed is None:
    print("no free X display", file=sys.stderr); sys.exit(1)
with open(run + "/display", "w") as f: f.write(":%d\n" % claimed)
for s in socks: os.set_inheritable(s.fileno(), True)
fds = [str(s.fileno()) for s in socks]
app = run + "/session-app"
argv = ["dbus-run-session", "--", kwin, "--virtual", "--xwayland", "--no-lockscreen",
        "--socket", "kde-%d" % claimed, "--width", "1280", "--height", "800",
        "--xwayland-fd", fds[0], "--xwayland-fd", fds[1], "--xwayland-display", ":%d" % claimed, app]
out = os.open(log, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
pid = os.fork()
if pid == 0:
    os.dup2(out, 1); os.dup2(out, 2)
    os.execvp(argv[0], argv)
for s in socks: s.close()

def tree():
    kids = {}
    for p in os.listdir("/proc"):
        if p.isdigit():
            try:
                with open("/proc/%s/stat" % p) as f: ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                kids.setdefault(ppid, []).append(int(p))
            except (OSError, IndexError, ValueError): pass
    out, todo = [], [os.getpid()]
    while todo:
        for k in kids.get(todo.pop(), []): out.append(k); todo.append(k)
    return out

def end(*_):
    for sig, wait in ((signal.SIGTERM, 3.0), (signal.SIGKILL, 2.0)):
        for p in tree():
            try: os.kill(p, sig)
            except OSError: pass
        t = time.monotonic() + wait
        while time.monotonic() < t:
            try:
                while os.waitpid(-1, os.WNOHANG)[0] > 0: pass
            except ChildProcessError: break
            if not tree(): break
            time.sleep(0.05)
    for f in ("/tmp/.X11-unix/X%d" % claimed, "/tmp/.X%d-lock" % claimed):
        try: os.unlink(f)
        except OSError: pass
    os._exit(0)

signal.signal(signal.SIGTERM, end)
signal.signal(signal.SIGINT, end)
signal.signal(signal.SIGHUP, end)
while True:
    try:
        p, _ = os.wait()
        if p == pid: end()
    except ChildProcessError:
        end()
PY

start() {
  local dir=$1
  for p in kwin_wayland Xwayland dbus-run-session dbus-update-activation-environment python3; do
    command -v "$p" >/dev/null || die "$p is not installed (kwin-wayland, xwayland, dbus)"
  done
  local portal_kde
  portal_kde=$(ls /usr/lib/*/libexec/xdg-desktop-portal-kde /usr/libexec/xdg-desktop-portal-kde 2>/dev/null | head -1)
  [ -x /usr/libexec/xdg-desktop-portal ] && [ -n "$portal_kde" ] ||
    die "xdg-desktop-portal or xdg-desktop-portal-kde is not installed"
  mkdir -p "$dir" && chmod 755 "$dir" || die "cannot make $dir"
  dir=$(cd "$dir" && pwd)
  local home=$HOME
  if [ "$(id -u)" -eq 0 ]; then
    id "$user" >/dev/null 2>&1 || useradd -m "$user" >/dev/null 2>&1 || die "cannot create the user $user"
    home=$(getent passwd "$user" | cut -d: -f6)
  fi
  # A fresh runtime directory: a stale one could hold another session's sockets.
  local run=$dir/run
  [ -f "$dir/pid" ] && stop "$dir"
  mountpoint -q "$run/doc" 2>/dev/null && umount -l "$run/doc" 2>/dev/null
  rm -rf "$run"
  mkdir -p "$run" && chmod 700 "$run" || die "cannot make $run"
  [ "$(id -u)" -eq 0 ] && chown "$user:" "$run"
  mkdir -p "$dir/files" && chmod 777 "$dir/files"
  # kwin_wayland carries the file capability cap_sys_resource; where the bounding set lacks
  # it, exec fails. A copy without it runs the same.
  local kwin=/usr/bin/kwin_wayland
  local bnd
  bnd=$(awk '/^CapBnd/{print $2}' /proc/self/status)
  if [ $(( 0x${bnd:-0} >> 24 & 1 )) -eq 0 ]; then
    kwin=$run/kwin_wayland
    cp /usr/bin/kwin_wayland "$kwin" && chmod 755 "$kwin" || die "cannot copy kwin_wayland"
  fi
  # KWin starts this with the session's environment once XWayland is up: the environment
  # goes to the file that start waits for, and to the bus for what it activates.
  cat >"$run/session-app" <<EOF
#!/bin/sh
dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XAUTHORITY XDG_RUNTIME_DIR \
  XDG_SESSION_TYPE XDG_CURRENT_DESKTOP QT_QPA_PLATFORM LANG HOME PATH ZENT_KDE_RIG
env > "$run/session.env.tmp" && mv "$run/session.env.tmp" "$run/session.env"
EOF
  chmod 755 "$run/session-app"
  printf '%s\n' "$supervisor" >"$run/supervisor.py"
  [ "$(id -u)" -eq 0 ] && chown "$user:" "$run/session-app" "$run/supervisor.py" "$run/kwin_wayland" 2>/dev/null
  : >"$dir/kwin.log" && chmod 666 "$dir/kwin.log"
  local drop=()
  [ "$(id -u)" -eq 0 ] && drop=(setpriv --reuid="$user" --regid="$user" --init-groups --)
  (cd "$run" && exec setsid "${drop[@]}" env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    XDG_RUNTIME_DIR="$run" XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE ZENT_KDE_RIG="$dir" \
    python3 "$run/supervisor.py" "$run" "$kwin" "$dir/kwin.log" </dev/null >>"$dir/kwin.log" 2>&1) &
  echo $! >"$dir/pid"
  for _ in $(seq 200); do
    [ -s "$run/session.env" ] && break
    kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
    sleep 0.05
  done
  [ -s "$run/session.env" ] || { stop "$dir"; die "kwin_wayland did not start: $(tail -3 "$dir/kwin.log" | tr '\n' ' ')"; }
  local wl disp xauth bus
  wl=$(sed -n 's/^WAYLAND_DISPLAY=//p' "$run/session.env")
  disp=$(sed -n 's/^DISPLAY=//p' "$run/session.env")
  xauth=$(sed -n 's/^XAUTHORITY=//p' "$run/session.env")
  bus=$(sed -n 's/^DBUS_SESSION_BUS_ADDRESS=//p' "$run/session.env")
  printf 'XDG_RUNTIME_DIR=%q\nWAYLAND_DISPLAY=%q\nDISPLAY=%q\nXAUTHORITY=%q\nDBUS_SESSION_BUS_ADDRESS=%q\nHOME_DIR=%q\n' \
    "$run" "$wl" "$disp" "$xauth" "$bus" "$home" >"$dir/env"
  [ -n "$wl" ] && [ -n "$disp" ] && [ -n "$bus" ] || { stop "$dir"; die "the session's environment lacks a display or a bus"; }
}

stop() {
  local dir=$1
  [ -f "$dir/pid" ] || return 0
  dir=$(cd "$dir" && pwd)
  local pid
  pid=$(cat "$dir/pid")
  kill -TERM "$pid" 2>/dev/null
  # Gone, or a zombie whose parent (the shell that ran start) is no longer there to reap it.
  local state
  for _ in $(seq 120); do
    state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -c1)
    [ -z "$state" ] || [ "$state" = Z ] && break
    sleep 0.05
  done
  kill -9 -- -"$pid" 2>/dev/null
  # What `run` started and left behind carries the session's mark.
  python3 - "ZENT_KDE_RIG=$dir" <<'PY'
import os, signal, sys
mark = sys.argv[1].encode()
for p in os.listdir("/proc"):
    try:
        if p.isdigit() and mark in open("/proc/%s/environ" % p, "rb").read().split(b"\0"):
            os.kill(int(p), signal.SIGKILL)
    except OSError:
        pass
PY
  # The document portal's FUSE mount, if its helper did not take it down.
  mountpoint -q "$dir/run/doc" 2>/dev/null && umount -l "$dir/run/doc" 2>/dev/null
  rm -f "$dir/pid"
}

case ${1:-} in
  start) start "$2" ;;
  run) session_env "$2" "${@:3}" ;;
  stop) stop "$2" ;;
  *) echo "usage: kde.sh start|run|stop DIR [CMD...]" >&2; exit 2 ;;
esac
