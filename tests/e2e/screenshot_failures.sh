#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zenthost --screenshot never calls a failure a success: a picture that cannot be
# written whole, or a bar that did not open, gives a reason and a status that is not 0.
# Usage: screenshot_failures.sh BUILD_BIN_DIR CASE (dev-full, full-disk, no-bar)
set -euo pipefail
bin=$1 case=$2
command -v Xvfb >/dev/null || { echo "SKIPPED: Xvfb is not installed"; exit 0; }

source "$(dirname "$0")/own_display.sh"
mounted=""
end_own_programs() { if [ -n "$mounted" ]; then umount "$mounted" 2>/dev/null; fi; }
own_display
mkdir "$work/priv"

program="$bin/zenthost"
case $case in
  dev-full) shot=/dev/full ;;
  full-disk)
    [ "$(id -u)" = 0 ] || { echo "SKIPPED: mounting a small tmpfs needs root"; exit 0; }
    mkdir "$work/disk"
    mount -t tmpfs -o size=64k tmpfs "$work/disk" 2>/dev/null ||
      { echo "SKIPPED: a tmpfs cannot be mounted here"; exit 0; }
    mounted="$work/disk"
    head -c 60k /dev/zero >"$work/disk/filler" 2>/dev/null || true
    shot="$work/disk/bar.png" ;;
  no-bar)
    # The program without the plug-ins beside it.
    mkdir "$work/alone"
    cp "$bin/zenthost" "$work/alone/"
    program="$work/alone/zenthost"
    shot="$work/bar.png" ;;
  *) echo "FAILED: no case $case"; exit 1 ;;
esac

status=0
"$program" --priv "$work/priv" --screenshot "$shot" >"$work/out" 2>"$work/err" || status=$?
fail() { echo "FAILED: $case: $1"; echo "-- stdout:"; cat "$work/out"; echo "-- stderr:"; cat "$work/err"; exit 1; }
[ "$status" -ne 0 ] || fail "exit status 0"
[ ! -s "$work/out" ] || fail "the path was printed as if the picture were written"
grep -q "^zenthost: " "$work/err" || fail "no reason on standard error"
case $case in
  full-disk)
    leftovers=$(find "$work/disk" -mindepth 1 ! -name filler)
    [ -z "$leftovers" ] || fail "left behind: $leftovers" ;;
  no-bar) [ ! -e "$shot" ] || fail "a picture of a desktop without the bar was written" ;;
esac
echo "ok: $case: status $status, $(grep -m1 '^zenthost: ' "$work/err")"
