#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every test: builds, then runs the whole suite. Without a display the suite runs on an
# X server of its own, so that the desktop host's scenarios play on a real X display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
# The KDE Plasma and GNOME sessions of tests/desktops, with their real portals and
# terminals, and GTK 3 for Python for the sway rig's GTK program: the tests only.
scripts/install-packages.sh kwin-wayland konsole xdg-desktop-portal-kde qtwayland5 qml-module-org-kde-kirigami2 \
  qml-module-qtquick-controls2 qml-module-qtquick-layouts mutter xdg-desktop-portal-gnome xterm xdotool \
  x11-utils at-spi2-core python3-gi python3-pyatspi python3-dbus gir1.2-gtk-3.0 iproute2
# The window managers and compositors the desktop tests try the bar on.
scripts/install-packages.sh icewm weston cage
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset default -j"$(nproc)"
fi
ctest --preset default -j"$(nproc)"
