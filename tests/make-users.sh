#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The ordinary users the tests run programs as, made once before any test that needs one,
# so that tests running at once never make the same user at the same moment (useradd
# rewrites /etc/passwd: a test that read it meanwhile saw a user id without its name).
# Without root there is nothing to make: those tests skip and say why.
set -uo pipefail
[ "$(id -u)" -eq 0 ] || { echo "not root: no test users made"; exit 0; }
status=0
make() {
  id "$1" >/dev/null 2>&1 && return 0
  useradd "${@:2}" "$1" || { echo "cannot make the test user $1" >&2; status=1; }
}
for u in zent_folders_a zent_folders_b zent_files; do
  make "$u" --system --no-create-home --shell /usr/sbin/nologin
done
for u in zent_wayland zent_kde zent_gnome; do
  make "$u" -m
done
exit $status
